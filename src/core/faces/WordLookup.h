#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class CmuDictionary;
class PronunciationDictionary;
class SpeechEngine;
struct SpokenWord;

enum class PhonemeSource { None, Dictionary, Cmu, Espeak };
std::string_view phonemeSourceName(PhonemeSource s); // "dictionary", "cmu", "espeak", "none"

// One word's phonemes as the dictionary keeps them and where they came from.
struct WordPhonemes {
    std::string word; // upper case
    std::vector<int> phonemes;
    PhonemeSource source = PhonemeSource::None;
    bool timedOut = false;
    bool cancelled = false;
    std::vector<int> classes() const;
};

// A word worth looking up holds a letter or a digit.
bool speakableWord(std::string_view word);

// The word's phonemes: the user's dictionary first, then the CMU dictionary's bare entry,
// then the speech engine (which also speaks it). cmu and engine may be null. A word found
// outside the user's dictionary is added to it when `remember` is set.
WordPhonemes lookupWord(std::string_view word, PronunciationDictionary& dictionary, const CmuDictionary* cmu,
                        SpeechEngine* engine, bool remember);
// The same step after the engine has spoken: what the dialog calls once the word is done.
WordPhonemes fromEngine(const SpokenWord& spoken, PronunciationDictionary& dictionary, bool remember);

} // namespace vxo
