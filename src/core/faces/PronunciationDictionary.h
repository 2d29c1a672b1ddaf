#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kDictionaryFileName = "VXO_Dictionary.VXOdic";
inline constexpr std::string_view kDictionaryHeader = "VXO_DICTIONARY";
inline constexpr std::string_view kNewDictionaryQuestion = "Is this a NEW VXO Dictionary?";
inline constexpr std::string_view kDictionaryElsewhereNote =
    "Please Note:\r\n\r\n The VXO Dictionary Should be Located\r\n\r\nin the Base VXO Folder.\r\n\r\n"
    "Consider Moving it there when VXO is Closed";
inline constexpr std::string_view kDictionaryOpenError = "Error Opening Dictionary";
inline constexpr std::string_view kBadDictionary = "Bad VXO Dictionary File";
inline constexpr std::string_view kDictionarySaveError = "Error Saving VXO Dictionary File";

// The pronunciation dictionary: word (upper case, at most 49 bytes: the store's word key) to
// its phoneme text. Held in key order, as the file lists it.
class PronunciationDictionary {
public:
    enum class LoadResult { Loaded, Missing, CannotOpen, BadHeader };

    // The word as the dictionary keys it: upper case; nullopt when it is empty or longer than
    // the key, so two long words never share an entry.
    static std::optional<std::string> wordKey(std::string_view word);

    // Reads the file: first line "VXO_DICTIONARY" in any letter case, then "WORD PHONEMES"
    // lines; lines without a word or without phonemes, and words too long for the key, are
    // skipped (counted). On failure the dictionary is left empty.
    LoadResult load(const std::filesystem::path& file);
    // Writes the whole dictionary through a temporary file renamed over the old one.
    bool save(const std::filesystem::path& file) const;

    std::optional<std::string> find(std::string_view word) const;
    // Adds or replaces a word; false when the word cannot be a key or the text holds no id.
    // The text is cut to the phoneme field at its last whole id.
    bool add(std::string_view word, std::string_view phonemes);
    std::size_t size() const { return m_words.size(); }
    std::size_t skippedLines() const { return m_skipped; }
    const std::map<std::string, std::string>& words() const { return m_words; }

private:
    std::map<std::string, std::string> m_words;
    std::size_t m_skipped = 0;
};

} // namespace vxo
