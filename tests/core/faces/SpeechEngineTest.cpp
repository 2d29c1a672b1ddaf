#include "faces/PronunciationDictionary.h"
#include "faces/SpeechEngine.h"
#include "faces/WordLookup.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

// espeak-ng runs for real, with its audio output off: no sound device is needed.
TEST(SpeechEngine, SpeaksWordsIntoPhonemeIds) {
    SpeechEngine engine;
    ASSERT_TRUE(engine.start().has_value());
    // Only one engine at a time: espeak-ng is one per process.
    SpeechEngine second;
    EXPECT_FALSE(second.start().has_value());

    const SpokenWord hello = engine.speak("hello");
    EXPECT_TRUE(hello.finished);
    EXPECT_EQ(hello.ids, (std::vector<int>{26, 12, 31, 35}));
    EXPECT_EQ(hello.mnemonics.front(), "h");

    // Several words queue on the one thread and come back in their own requests.
    auto a = engine.request("judge");
    auto b = engine.request("boom");
    ASSERT_TRUE(b->waitFor(std::chrono::seconds(30)));
    ASSERT_TRUE(a->done());
    EXPECT_EQ(a->result().ids, (std::vector<int>{29, 12, 29}));
    EXPECT_EQ(b->result().ids, (std::vector<int>{17, 44, 32}));

    // A word the dictionaries lack comes from the engine and is kept.
    PronunciationDictionary d;
    const WordPhonemes w = lookupWord("Zzyzx", d, nullptr, &engine, true);
    EXPECT_EQ(w.source, PhonemeSource::Espeak);
    EXPECT_FALSE(w.phonemes.empty());
    EXPECT_TRUE(d.find("ZZYZX"));
    // A piece without a letter or digit never reaches the engine.
    EXPECT_EQ(lookupWord("''", d, nullptr, &engine, true).source, PhonemeSource::None);

    engine.stop();
    EXPECT_FALSE(engine.running());
    // Stopped, it answers at once with nothing.
    EXPECT_FALSE(engine.speak("hello").finished);
    ASSERT_TRUE(second.start().has_value());
}

TEST(SpeechEngine, AWordThatTakesTooLongIsGivenUp) {
    SpeechEngine::Options o;
    o.timeout = std::chrono::milliseconds(0);
    SpeechEngine engine(o);
    ASSERT_TRUE(engine.start().has_value());
    const SpokenWord w = engine.speak("antidisestablishmentarianism");
    EXPECT_TRUE(w.timedOut);
    EXPECT_FALSE(w.finished);
    PronunciationDictionary d;
    EXPECT_EQ(fromEngine(w, d, true).source, PhonemeSource::None);
    EXPECT_EQ(d.size(), 0u);

}

} // namespace
} // namespace vxo
