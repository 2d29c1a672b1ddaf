// "faces": phonemes of words, vocal sheets and the placing of a face's word and mouth effects.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "editor/Renderer.h"
#include "faces/CmuDictionary.h"
#include "faces/FaceAnimation.h"
#include "faces/Phonemes.h"
#include "faces/PronunciationDictionary.h"
#include "faces/SpeechEngine.h"
#include "faces/VocalSheet.h"
#include "faces/WordLookup.h"
#include "seqfile/SequenceFile.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"
#include "support/Settings.h"

#include <cctype>
#include <filesystem>
#include <memory>

namespace vxo::cli {

namespace {

namespace fs = std::filesystem;

// Text printed by usage() on every wrongly formed call and after the reason for a specific
// refusal.
constexpr const char* kFacesUsage =
    "usage: vxo-cli faces COMMAND ...\n"
    "  phonemes WORD... [--save] [--cmu FILE] [--timeout MS]\n"
    "        (each word's phonemes and classes as JSON: the dictionary VXO_Dictionary.VXOdic of the data\n"
    "         folder, then the CMU dictionary, then espeak-ng; --save keeps new words in the dictionary)\n"
    "  sheet SEQ.vxo --face N --lyrics TEXT [--where top|bottom] [--cmu FILE] [--timeout MS]\n"
    "        (puts lyrics into face N's rows of SEQ.VXOvocals and their words into the dictionary)\n"
    "  place SEQ.vxo --face N --word-cells A-B [--word-cells C-D ...] [--from-word K | --word WORD]\n"
    "        [--display-group NAME]\n"
    "        (places the face's vocal words, from word K (0 = first), one per range, as the Space key does;\n"
    "         or WORD once; saves SEQ)\n"
    "Faces are numbered 1 to 20; cells count from 0.\n";

// Prints the optional reason, then the whole usage, and returns 2, the exit code for a wrong call.
int usage(Context& ctx, std::string_view why = {}) {
    if (!why.empty())
        ctx.err << "vxo-cli faces: " << why << '\n';
    ctx.err << kFacesUsage;
    return 2;
}

// The user's dictionary and the CMU dictionary, and espeak-ng once a word needs it.
struct Lookup {
    // Lookup keeps the output streams through ctx for the whole lookup, so it must not outlive the
    // Context it was built with.
    Context& ctx;
    fs::path dictionaryFile;
    PronunciationDictionary dictionary;
    // Set only when load() found the file. sheetCommand uses it to ask before a new dictionary is
    // started.
    bool dictionaryExists = false;
    CmuDictionary cmu;
    SpeechEngine::Options engineOptions;
    // Made lazily by find() on the first word the dictionaries cannot give. engineFailed stops it
    // from being started again after one failed start.
    std::unique_ptr<SpeechEngine> engine;
    bool engineFailed = false;

    explicit Lookup(Context& c) : ctx(c) {}

    // Must be called before find() or save(). Each subcommand exits with 1 when it returns false.
    // A missing dictionary file is accepted as empty, but an unreadable file or a bad header stops
    // the command.
    bool open(const Args& args) {
        dictionaryFile = ctx.session.homeFolder() / kDictionaryFileName;
        switch (dictionary.load(dictionaryFile)) {
        case PronunciationDictionary::LoadResult::Loaded: dictionaryExists = true; break;
        case PronunciationDictionary::LoadResult::Missing: break;
        case PronunciationDictionary::LoadResult::CannotOpen:
            ctx.err << kDictionaryOpenError << '\n';
            return false;
        case PronunciationDictionary::LoadResult::BadHeader:
            ctx.err << kBadDictionary << '\n';
            return false;
        }
        if (dictionary.skippedLines() > 0)
            ctx.err << "vxo-cli faces: " << dictionary.skippedLines()
                    << " line(s) of the dictionary without a word or phonemes were skipped\n";
        // The CMU dictionary's file is chosen in this order: --cmu, then the saved setting, then
        // the default. A failed load only warns, and lookups then fall through to espeak-ng.
        fs::path cmuFile = defaultCmuDictionary();
        if (const auto c = args.option("cmu"))
            cmuFile = *c;
        else if (const auto s = ctx.app.settings().value(std::string(kCmuDictionarySetting)))
            cmuFile = *s;
        if (!cmu.load(cmuFile))
            ctx.err << "vxo-cli faces: the CMU dictionary " << cmuFile.string()
                    << " cannot be read; words it would give come from espeak-ng\n";
        if (const auto t = args.option("timeout")) {
            const auto ms = wholeNumber(*t);
            // The timeout must lie between 1 and 600000 ms, that is, at most ten minutes. Zero and
            // any larger number are refused before the engine is ever made.
            if (!ms || *ms == 0 || *ms > 600000) {
                ctx.err << "vxo-cli faces: --timeout takes milliseconds, 1 to 600000\n";
                return false;
            }
            engineOptions.timeout = std::chrono::milliseconds(*ms);
        }
        return true;
    }

    // First consults the user's dictionary and the CMU dictionary. Only when neither gives the
    // word, and the word is speakable, does it start espeak-ng and ask again. In that second call
    // the CMU dictionary is passed as null, since it has already been tried. With remember set,
    // new words are kept in the dictionary for save().
    WordPhonemes find(const std::string& word, bool remember) {
        WordPhonemes w = lookupWord(word, dictionary, cmu.loaded() ? &cmu : nullptr, nullptr, remember);
        if (w.source != PhonemeSource::None || !speakableWord(word))
            return w;
        if (!engine && !engineFailed) {
            engine = std::make_unique<SpeechEngine>(engineOptions);
            if (const auto started = engine->start(); !started) {
                ctx.err << kEngineNotRunning << " (" << started.error() << ")\n";
                engineFailed = true;
            }
        }
        // When the engine cannot start, the first, sourceless result is returned. The caller sees
        // that failure through engineFailed.
        if (engineFailed)
            return w;
        w = lookupWord(word, dictionary, nullptr, engine.get(), remember);
        if (w.timedOut)
            ctx.err << "vxo-cli faces: the speech engine gave up on " << w.word << '\n';
        return w;
    }

    // Writes the dictionary back to the file that open() loaded. It reports its own error, so
    // callers only need to return 1.
    bool save() {
        if (dictionary.save(dictionaryFile))
            return true;
        ctx.err << kDictionarySaveError << '\n';
        return false;
    }
};

// Emits one object holding the word, its phoneme ids, the name of the source that gave them, and
// the derived classes.
void writeWord(JsonWriter& j, const WordPhonemes& w) {
    j.beginObject().member("word", w.word).key("phonemes").beginArray();
    for (const int id : w.phonemes)
        j.value(id);
    j.endArray().key("source").value(phonemeSourceName(w.source)).key("classes").beginArray();
    for (const int c : w.classes())
        j.value(c);
    j.endArray().endObject();
}

int phonemesCommand(Context& ctx, const Args& args) {
    if (args.positionals().size() < 2 || !args.unknown({"save", "cmu", "timeout"}).empty())
        return usage(ctx);
    Lookup lookup(ctx);
    if (!lookup.open(args))
        return 1;
    const bool save = args.has("save");
    JsonWriter j;
    j.beginArray();
    // Index 0 is the subcommand word "phonemes", so the words to look up start at 1.
    for (std::size_t i = 1; i < args.positionals().size(); ++i)
        writeWord(j, lookup.find(args.positionals()[i], save));
    j.endArray();
    // The dictionary is saved before any output is printed, so a failed save prints nothing.
    if (save && !lookup.save())
        return 1;
    ctx.out << j.str() << '\n';
    // The JSON is still printed when espeak-ng could not start, but the exit code is 1 because
    // some words may lack phonemes.
    return lookup.engineFailed ? 1 : 0;
}

// Accepts faces 1 to kFaces. The usage text and this message give 20 as that limit. The caller
// converts nullopt into exit code 2.
std::optional<int> faceOption(Context& ctx, const Args& args) {
    const auto n = wholeNumber(args.option("face"));
    if (!n || *n < 1 || *n > kFaces) {
        ctx.err << "vxo-cli faces: --face takes a face number, 1 to 20\n";
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

int sheetCommand(Context& ctx, const Args& args) {
    // The positionals are "sheet" and the sequence path, and --lyrics is required.
    if (args.positionals().size() != 2 || !args.option("lyrics") ||
        !args.unknown({"face", "lyrics", "where", "cmu", "timeout"}).empty())
        return usage(ctx);
    const auto face = faceOption(ctx, args);
    if (!face)
        return 2;
    VocalPlacement where = VocalPlacement::Bottom;
    if (const auto w = args.option("where")) {
        if (*w == "top")
            where = VocalPlacement::Top;
        else if (*w != "bottom")
            return usage(ctx, "--where takes top or bottom");
    }
    // The path is made absolute and normalised so that splitSequencePath can take its folder and
    // base name, which locate the sequence's vocal sheet.
    const std::string sequence = fs::absolute(args.positionals()[1]).lexically_normal().string();
    const auto parts = splitSequencePath(sequence);
    std::error_code ec;
    if (!parts || !fs::exists(sequence, ec)) {
        ctx.err << "vxo-cli faces: no sequence " << sequence << '\n';
        return 1;
    }
    Lookup lookup(ctx);
    if (!lookup.open(args))
        return 1;
    // A new dictionary file is started only when the prompt is answered Yes. Without --yes the
    // answer is No and the command stops.
    if (!lookup.dictionaryExists && ctx.prompts.askYesNo(kNewDictionaryQuestion) != Answer::Yes) {
        ctx.err << kNoDictionary << '\n';
        return 1;
    }
    const fs::path file = vocalSheetPath(parts->folder, parts->baseName);
    auto sheet = loadVocalSheet(file, *face);
    if (!sheet) {
        ctx.err << kVocalsOpenFailed << '\n';
        return 1;
    }
    // Each lyric word is looked up (and remembered) and also fed to the row writer in the same
    // loop. flush() then writes out any words the writer still holds into sheet->rows.
    VocalRowWriter writer(sheet->rows, where, std::nullopt);
    JsonWriter words;
    words.beginArray();
    for (const LyricWord& w : lyricWords(*args.option("lyrics"))) {
        writeWord(words, lookup.find(w.word, true));
        writer.add(w);
    }
    writer.flush();
    words.endArray();
    // The dictionary is saved before the sheet, so a sheet save failure still leaves the new words
    // in the dictionary.
    if (!lookup.save())
        return 1;
    if (!saveVocalSheet(file, *sheet)) {
        ctx.err << kVocalsSaveFailed << '\n';
        return 1;
    }
    JsonWriter j;
    j.beginObject().member("sheet", file.string()).member("face", *face).key("rows").beginArray();
    for (const VocalRow& r : sheet->rows)
        j.beginObject().member("time", r.time).member("words", r.words).endObject();
    // The array of words was built separately during the loop and is spliced in as raw JSON after
    // the rows.
    j.endArray().key("words").raw(words.str()).endObject();
    ctx.out << j.str() << '\n';
    return lookup.engineFailed ? 1 : 0;
}

// Checks every argument before loading the sequence. It then places one word per --word-cells
// range in the order the ranges were given, and saves the sequence only when every placement
// succeeded.
int placeCommand(Context& ctx, const Args& args) {
    const auto ranges = args.options("word-cells");
    if (args.positionals().size() != 2 || ranges.empty() ||
        !args.unknown({"face", "word-cells", "word", "from-word", "display-group"}).empty())
        return usage(ctx);
    // --word names exactly one word, so it needs exactly one range and cannot be combined with a
    // starting index.
    if (args.option("word") && (ranges.size() != 1 || args.option("from-word")))
        return usage(ctx, "--word places one word: one --word-cells, no --from-word");
    const auto faceNumber = faceOption(ctx, args);
    if (!faceNumber)
        return 2;
    // Faces are numbered from 1 for the user, but tables and placement index them from 0.
    const auto face = static_cast<std::size_t>(*faceNumber - 1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> boxes;
    for (const std::string& r : ranges) {
        const auto range = wholeRange(r);
        if (!range)
            return usage(ctx, "--word-cells takes A-B, whole numbers with A <= B");
        boxes.push_back(*range);
    }
    // next is the index of the first vocal word to place; it defaults to 0. Each range takes the
    // word at next and advances it.
    std::size_t next = 0;
    if (args.option("from-word")) {
        const auto k = wholeNumber(args.option("from-word"));
        if (!k)
            return usage(ctx, "--from-word takes a whole number");
        next = static_cast<std::size_t>(*k);
    }

    PronunciationDictionary dictionary;
    const fs::path dictionaryFile = ctx.session.homeFolder() / kDictionaryFileName;
    const auto loaded = dictionary.load(dictionaryFile);
    // A missing dictionary is accepted here; words it lacks get whatever wordMouthPositions and
    // animationWords give them. Only an unreadable file or a bad header stops the command.
    if (loaded == PronunciationDictionary::LoadResult::BadHeader ||
        loaded == PronunciationDictionary::LoadResult::CannotOpen) {
        ctx.err << (loaded == PronunciationDictionary::LoadResult::BadHeader ? kBadDictionary : kDictionaryOpenError)
                << '\n';
        return 1;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[1]))
        return 1;
    // Once the sequence is loaded, every failure path must close the store. This lambda prints the
    // reason, closes the store and returns exit code 1.
    auto fail = [&](std::string_view why) {
        ctx.err << why << '\n';
        store.close();
        return 1;
    };
    const auto grid = commandGridRows(ctx, store, args.option("display-group"));
    if (!grid)
        return fail("vxo-cli faces: no such display group, or it has no rows");
    if (!ctx.session.tables().mouthChannels[face].WActive)
        return fail("vxo-cli faces: face " + std::to_string(*faceNumber) +
                    " is not enabled (Assign Channels to Mouth Positions)");
    if (const auto refusal = animationRefusal(ctx.session, face, *grid))
        return fail(*refusal);

    std::vector<AnimationWord> words;
    // The single --word is upper-cased byte by byte before its mouth positions are looked up.
    if (const auto w = args.option("word")) {
        AnimationWord a;
        a.word = *w;
        for (char& c : a.word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        a.positions = wordMouthPositions(dictionary, ctx.session.tables().mouthPositions, face, a.word);
        words.push_back(std::move(a));
    } else {
        const auto sheet = loadVocalSheet(vocalSheetPath(ctx.session.sequenceFolder(), ctx.session.baseName()),
                                          *faceNumber);
        if (!sheet)
            return fail(kVocalsOpenFailed);
        words = animationWords(sheet->rows, dictionary, ctx.session.tables().mouthPositions, face);
    }
    // There must be a word for every range starting at next. For example, a sheet with 5 words,
    // --from-word 3 and three ranges needs 6 words and is refused.
    if (next + boxes.size() > words.size())
        return fail("vxo-cli faces: the face's vocal sheet has " + std::to_string(words.size()) +
                    " word(s); there is none for every range from word " + std::to_string(next));

    Renderer renderer(ctx.session, store);
    JsonWriter j;
    j.beginObject().member("command", "place").member("face", *faceNumber).key("words").beginArray();
    for (const auto& [first, last] : boxes) {
        const AnimationWord& w = words[next++];
        const PlacedWord placed = placeAnimationWord(ctx.session, store, renderer, face, w.word,
                                                     w.positions.positions, first, last);
        // A refused placement returns before the save below, so the sequence file is not written
        // even when earlier ranges were placed.
        if (!placed.placed)
            return fail("vxo-cli faces: " + w.word + " not placed at " + std::to_string(first) + "-" +
                        std::to_string(last) + ": " + placed.refusal);
        j.beginObject().member("word", w.word).member("positions", w.positions.text).key("cells").beginArray();
        j.value(first).value(last).endArray();
        j.member("mouthEffects", placed.mouthEffects).member("lightCopies", placed.lightCopies).endObject();
    }
    j.endArray();
    NoProgress progress;
    // The store is closed whether or not the save succeeded. The JSON, with "saved": true, is
    // printed only after a successful save.
    const bool saved = saveSequence(ctx.session, store, progress) == SaveResult::Saved;
    store.close();
    if (!saved) {
        ctx.err << "vxo-cli faces: the sequence could not be saved\n";
        return 1;
    }
    j.member("saved", true).endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

} // namespace

int runFaces(Context& ctx, const std::vector<std::string>& words) {
    // "save" is declared as a flag, so --save takes no value and the next word stays a positional.
    const Args args(words, {"save"});
    const auto& pos = args.positionals();
    if (pos.empty() || !args.error().empty())
        return usage(ctx, args.error());
    if (pos[0] == "phonemes")
        return phonemesCommand(ctx, args);
    if (pos[0] == "sheet")
        return sheetCommand(ctx, args);
    if (pos[0] == "place")
        return placeCommand(ctx, args);
    return usage(ctx);
}

} // namespace vxo::cli
