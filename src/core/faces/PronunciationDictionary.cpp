/*
 * Keeps the pronunciation dictionary as an ordered map from upper-case word keys to phoneme text,
 * and reads and writes it as a header line followed by one "WORD PHONEMES" line per entry. Loading
 * and adding share one path: each file line goes through add, which builds the key with wordKey
 * and normalises the phonemes by parsing them into ids and printing them back with phonemeText.
 * find builds its key the same way, so lookups ignore letter case.
 */
#include "faces/PronunciationDictionary.h"

#include "faces/Phonemes.h"
#include "support/Files.h"

#include <cctype>

namespace vxo {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Strips blanks and stray CR or LF from both ends, so Windows line endings and indented lines read
// the same as plain ones.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (blank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (blank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// A word holding a blank, line break or NUL is refused too, since the file splits word from
// phonemes at the first blank and lines at LF.
std::optional<std::string> PronunciationDictionary::wordKey(std::string_view word) {
    if (word.empty() || word.size() > kWordKeyBytes)
        return std::nullopt;
    for (const char c : word)
        if (blank(c) || c == '\r' || c == '\n' || c == '\0')
            return std::nullopt;
    return upper(word);
}

PronunciationDictionary::LoadResult PronunciationDictionary::load(const std::filesystem::path& file) {
    m_words.clear();
    m_skipped = 0;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return LoadResult::Missing;
    const auto text = readWholeFile(file);
    if (!text)
        return LoadResult::CannotOpen;
    std::string_view rest = *text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        // The first line, even an empty one, is taken as the header; it is compared after
        // upper-casing, so "vxo_dictionary" is accepted.
        if (first) {
            first = false;
            if (upper(line) != kDictionaryHeader) {
                m_words.clear();
                return LoadResult::BadHeader;
            }
            continue;
        }
        if (line.empty())
            continue;
        std::size_t cut = 0;
        while (cut < line.size() && !blank(line[cut]))
            ++cut;
        const std::string_view word = line.substr(0, cut);
        const std::string_view phonemes = trimmed(line.substr(cut));
        if (!add(word, phonemes))
            ++m_skipped;
    }
    // An empty file never reaches the header check, so it counts as a bad header rather than an
    // empty dictionary.
    if (first)
        return LoadResult::BadHeader;
    return LoadResult::Loaded;
}

bool PronunciationDictionary::save(const std::filesystem::path& file) const {
    std::string text(kDictionaryHeader);
    text += '\n';
    for (const auto& [word, phonemes] : m_words) {
        text += word;
        text += ' ';
        text += phonemes;
        text += '\n';
    }
    AtomicFile out(file);
    return out.open() && out.write(std::string_view(text)) && out.commit();
}

std::optional<std::string> PronunciationDictionary::find(std::string_view word) const {
    const auto key = wordKey(word);
    if (!key)
        return std::nullopt;
    const auto it = m_words.find(*key);
    if (it == m_words.end())
        return std::nullopt;
    return it->second;
}

bool PronunciationDictionary::add(std::string_view word, std::string_view phonemes) {
    const auto key = wordKey(word);
    if (!key)
        return false;
    // Parsing then printing normalises the text: "12  40 x" reads as 12 and 40 (reading stops at
    // x) and is stored as "12 40 "; text with no id gives an empty string and is refused.
    std::string text = phonemeText(parsePhonemeText(phonemes));
    if (text.empty())
        return false;
    m_words[*key] = std::move(text);
    return true;
}

} // namespace vxo
