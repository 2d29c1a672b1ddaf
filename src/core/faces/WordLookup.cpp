/*
 * Turns a sung word into phoneme ids by trying three sources in turn: the user's pronunciation
 * dictionary, an optional CMU dictionary and an optional speech engine. lookupWord strips the
 * periods that mark a line's end, upper-cases the word and stops early when it has no letter or
 * digit. Phonemes found outside the user's dictionary can be written back to it, so the next
 * lookup of that word is answered there. fromEngine finishes the engine path once the engine has
 * spoken the word.
 */
#include "faces/WordLookup.h"

#include "faces/CmuDictionary.h"
#include "faces/Phonemes.h"
#include "faces/PronunciationDictionary.h"
#include "faces/SpeechEngine.h"

#include <cctype>

namespace vxo {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The word without the periods around it: a period ends a sung line, it is not spoken.
std::string_view bare(std::string_view w) {
    while (!w.empty() && w.back() == '.')
        w.remove_suffix(1);
    while (!w.empty() && w.front() == '.')
        w.remove_prefix(1);
    return w;
}

} // namespace

std::string_view phonemeSourceName(PhonemeSource s) {
    switch (s) {
    case PhonemeSource::Dictionary: return "dictionary";
    case PhonemeSource::Cmu: return "cmu";
    case PhonemeSource::Espeak: return "espeak";
    case PhonemeSource::None: break;
    }
    return "none";
}

// Maps each stored phoneme id through phonemeClass, one class per phoneme, in the same order.
std::vector<int> WordPhonemes::classes() const {
    std::vector<int> out;
    out.reserve(phonemes.size());
    for (const int id : phonemes)
        out.push_back(phonemeClass(id));
    return out;
}

bool speakableWord(std::string_view word) {
    for (const char c : word)
        if (std::isalnum(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// The word, timeout and cancel flags are always copied, so a caller can tell why no phonemes came
// back.
WordPhonemes fromEngine(const SpokenWord& spoken, PronunciationDictionary& dictionary, bool remember) {
    WordPhonemes out;
    out.word = upper(spoken.word);
    out.timedOut = spoken.timedOut;
    out.cancelled = spoken.cancelled;
    // An unfinished utterance yields no phonemes and is never added to the dictionary.
    if (!spoken.finished)
        return out;
    out.phonemes = storedPhonemes(spoken.ids);
    // An engine result with no phonemes leaves the source as None and is not remembered.
    if (!out.phonemes.empty()) {
        out.source = PhonemeSource::Espeak;
        if (remember)
            dictionary.add(out.word, phonemeText(out.phonemes));
    }
    return out;
}

WordPhonemes lookupWord(std::string_view word, PronunciationDictionary& dictionary, const CmuDictionary* cmu,
                        SpeechEngine* engine, bool remember) {
    WordPhonemes out;
    // A word made only of periods bares to nothing; it is kept whole and then fails speakableWord
    // below.
    if (!bare(word).empty())
        word = bare(word);
    out.word = upper(word);
    if (!speakableWord(word))
        return out;
    // The user's dictionary wins over every other source and is never written back to here.
    if (const auto text = dictionary.find(out.word)) {
        out.phonemes = parsePhonemeText(*text);
        out.source = PhonemeSource::Dictionary;
        return out;
    }
    if (cmu)
        if (auto ids = cmu->find(bare(word))) {
            out.phonemes = storedPhonemes(*ids);
            out.source = PhonemeSource::Cmu;
            if (remember)
                dictionary.add(out.word, phonemeText(out.phonemes));
            return out;
        }
    // A stopped engine is treated like a missing one: the word comes back with no phonemes.
    if (engine && engine->running())
        return fromEngine(engine->speak(std::string(bare(word))), dictionary, remember);
    return out;
}

} // namespace vxo
