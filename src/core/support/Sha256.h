#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// SHA-256 (FIPS 180-4), fed in pieces of any size. Uses the processor's SHA instructions
// where it has them: compiled shows run to tens of megabytes.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    enum class Engine { Best, Portable };

    explicit Sha256(Engine engine = Engine::Best);

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // The digest of everything fed so far; the object must not be fed afterwards.
    Digest finish();

    // True when the SHA instructions are used for Engine::Best on this machine.
    static bool accelerated();
    static std::string hex(const Digest& digest);

private:
    void blocks(const std::uint8_t* data, std::size_t count);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_length = 0;
    bool m_fast = false;
};

// The lower-case hexadecimal digest of a whole file, or a text saying why it cannot be read.
std::expected<std::string, std::string> sha256OfFile(const std::filesystem::path& file);

// A line of a checksum list as sha256sum writes it: "HASH  NAME\n"; names holding a backslash
// or a line feed are escaped the tool's way (a leading backslash marks the line).
std::string sha256sumLine(std::string_view hexDigest, std::string_view fileName);

struct Sha256sumEntry {
    std::string hexDigest;
    std::string fileName;
};
// Reads one such line (binary-mode '*' names too); nullopt when it is not one.
std::optional<Sha256sumEntry> parseSha256sumLine(std::string_view line);

} // namespace vxo
