#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxo {

class UserPrompts;

inline constexpr std::string_view kReplacementFileName = "ReplacementUSB.txt";

// Stand-ins for FTDI adapters that cannot be found by their stored serial numbers: pairs of
// (stored serial number, replacement) kept in ReplacementUSB.txt in the working folder, read
// once per run and written back when a pair was added.
class AdapterReplacement {
public:
    static constexpr std::size_t kMaxPairs = 30;
    // Longer fields cannot be serial numbers; their lines are skipped.
    static constexpr std::size_t kMaxFieldChars = 64;
    // What is read of one line at most; the rest of a longer line is skipped.
    static constexpr std::size_t kMaxLineChars = 512;

    using Pair = std::pair<std::string, std::string>;
    // Shows the adapter chooser: the chosen serial number, nullopt when cancelled.
    using ChooseAdapter = std::function<std::optional<std::string>()>;

    explicit AdapterReplacement(std::filesystem::path file);

    // Reads the file the first time it is called; later calls keep the table.
    void load();
    const std::vector<Pair>& pairs() const { return m_pairs; }
    bool added() const { return m_added; }

    // The serial number to open in place of one that cannot be found: a stored pair's
    // replacement without asking, else what the user chooses after being told which COM
    // universe lost its adapter (remembered while fewer than 30 pairs are held); empty when
    // the user cancels.
    std::string replace(std::string_view serial, std::uint32_t comPort, UserPrompts& prompts,
                        const ChooseAdapter& choose);

    // Writes the table back when a pair was added in this run. The file is replaced whole.
    bool saveIfAdded();

private:
    std::filesystem::path m_file;
    std::vector<Pair> m_pairs;
    bool m_loaded = false;
    bool m_added = false;
};

// The message shown before the adapter chooser for a lost adapter.
std::string adapterLostMessage(std::uint32_t comPort);

} // namespace vxo
