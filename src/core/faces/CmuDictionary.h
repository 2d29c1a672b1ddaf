#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vxo {

// The CMU pronouncing dictionary the build was configured with (CMake's VXO_CMU_DICTIONARY,
// by default where pocketsphinx-en-us puts it); the setting "Faces/CmuDictionary" and
// vxo-cli's --cmu name another.
std::filesystem::path defaultCmuDictionary();
inline constexpr std::string_view kCmuDictionarySetting = "Faces/CmuDictionary";

// The CMU pronouncing dictionary: "word PH PH ..." lines. Only a word's first (bare) entry
// is used; the alternatives "word(2)" are not.
class CmuDictionary {
public:
    // Reads the whole file; false (and empty) when it cannot be read.
    bool load(const std::filesystem::path& file);
    bool loaded() const { return m_loaded; }
    // The phoneme ids of a word (any letter case); nullopt when the word is not listed.
    std::optional<std::vector<int>> find(std::string_view word) const;
    std::size_t size() const { return m_words.size(); }

private:
    std::unordered_map<std::string, std::vector<int>> m_words;
    bool m_loaded = false;
};

} // namespace vxo
