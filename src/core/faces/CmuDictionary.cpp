/*
 * Loads a CMU-style pronouncing dictionary into a map from lower-cased word to phoneme ids and
 * answers lookups from it. load reads the whole file, splits each line into a word and its phones,
 * and turns each phone into an id through cmuPhonemeId. find lower-cases its query the same way,
 * so lookups ignore letter case; nothing is found until load has succeeded.
 */
#include "faces/CmuDictionary.h"

#include "faces/Phonemes.h"
#include "support/Files.h"

#include <cctype>

namespace vxo {

namespace {

// The cast through unsigned char keeps tolower's argument in range for bytes above 127.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::filesystem::path defaultCmuDictionary() {
    return VXO_CMU_DICTIONARY;
}

bool CmuDictionary::load(const std::filesystem::path& file) {
    // State is reset first, so a failed read leaves an empty, unloaded dictionary rather than the
    // previous contents.
    m_words.clear();
    m_loaded = false;
    const auto text = readWholeFile(file);
    if (!text)
        return false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        // A last line with no newline is still parsed: npos empties rest, which ends the loop
        // after this line.
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The word ends at the first blank or tab; a line that starts with one (cut 0) or has
        // nothing after the word is skipped.
        const std::size_t cut = line.find_first_of(" \t");
        if (cut == std::string_view::npos || cut == 0)
            continue;
        const std::string_view word = line.substr(0, cut);
        if (word.find('(') != std::string_view::npos)
            continue; // an alternative pronunciation
        std::vector<int> ids;
        std::string_view phones = line.substr(cut);
        while (!phones.empty()) {
            const std::size_t start = phones.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            phones.remove_prefix(start);
            // find_first_of gives npos for the last phone of a line, and min clamps it to the
            // phone's length.
            const std::size_t end = std::min(phones.find_first_of(" \t"), phones.size());
            if (phones.substr(0, end) == "#")
                break; // a comment follows
            // Unknown phones are dropped silently; stress digits are stripped inside cmuPhonemeId,
            // so "AH0" and "AH1" give the same id.
            if (const auto id = cmuPhonemeId(phones.substr(0, end)))
                ids.push_back(*id);
            phones.remove_prefix(end);
        }
        // emplace never replaces a key, and "WORD" and "word" both become "word", so a later line
        // differing only in case is ignored too.
        if (!ids.empty())
            m_words.emplace(lower(word), std::move(ids)); // the first entry wins
    }
    m_loaded = true;
    return true;
}

std::optional<std::vector<int>> CmuDictionary::find(std::string_view word) const {
    const auto it = m_words.find(lower(word));
    if (it == m_words.end())
        return std::nullopt;
    return it->second;
}

} // namespace vxo
