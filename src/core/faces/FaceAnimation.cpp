/*
 * Builds and places lip-sync animation for display faces. Words become a face's mouth positions
 * through the pronunciation dictionary and the face's mouth table; placing a word writes a word
 * effect on the face's Word channel and one-cell mouth effects on its Mouth channel. Each mouth
 * effect is also copied as a plain effect onto the channels assigned to its position, both when a
 * word is placed and when regenerateFace rebuilds the copies from the Mouth channel. Results list
 * the channels whose cells changed, and faceChannelsOf gives the channels such an edit may touch,
 * for undo recording.
 */
#include "faces/FaceAnimation.h"

#include "editor/EffectEditor.h"
#include "editor/GridEditing.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "faces/Phonemes.h"
#include "faces/PronunciationDictionary.h"
#include "model/EffectData.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <set>

namespace vxo {

namespace {

// The h_SpecialChannel kind a Word channel must have, and the E_SpecialEffect values that mark
// word and mouth effects.
constexpr std::uint8_t kWordChannel = 2;
constexpr std::uint8_t kMouthChannel = 3;
constexpr std::uint8_t kWordEffect = 1;
constexpr std::uint8_t kMouthEffect = 2;

// Key 0 means unassigned and is never looked up; an inactive channel counts as absent, exactly
// like a missing one.
const RawChan* activeChannel(const Session& session, GuidKey key) {
    const RawChan* c = key ? session.channels().findByKey(key) : nullptr;
    return c && c->active ? c : nullptr;
}

RawChan* activeChannel(Session& session, GuidKey key) {
    RawChan* c = key ? session.channels().findByKey(key) : nullptr;
    return c && c->active ? c : nullptr;
}

// The words of a row's words text (blank-separated).
std::vector<std::string> rowWords(std::string_view text) {
    // Blanks and tabs separate words; runs of them, leading or trailing, give no empty words, so
    // "la  la\t" yields "la" and "la".
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

// Makes light copies of a mouth effect at a cell on its position's channels; returns how many.
std::uint32_t copyOntoPosition(Session& session, EffectStore& store, const EffectData& mouth, std::uint32_t cell,
                               const MouthPositionChannels& position, std::vector<RawChan*>& touched) {
    // A channel is skipped when it is inactive, too short for the cell, already holds an effect
    // there, or ends before the cell, so running this twice over the same cells makes no second
    // copy.
    std::uint32_t made = 0;
    for (const GuidKey key : position.channels()) {
        RawChan* c = activeChannel(session, key);
        if (!c || cell >= c->cellCount || c->ChanEffects.at(cell) != 0)
            continue;
        const auto last = lastCellOf(session, *c);
        if (!last || cell > *last)
            continue;
        // The copy gets a fresh key and loses its special, face and word marks, so it becomes an
        // ordinary effect; a channel with h_RGB set gets the copy in its own colour.
        EffectData copy = mouth;
        copy.E_Guid = session.newKey();
        copy.E_SpecialEffect = 0;
        copy.E_AnimationFace = 0;
        copy.setAnimationWord("");
        if (c->h_RGB != 0)
            copy.E_RGBcolor = c->color;
        // Adding the record and setting the cell happen in one exclusive store section; a refused
        // add leaves the cell empty and the channel neither touched nor counted.
        const bool added = store.exclusive([&] {
            if (store.addNewEffect(copy, session.keys()) != kStoreOk)
                return false;
            c->ChanEffects.set(cell, copy.E_Guid);
            return true;
        });
        if (!added)
            continue;
        // Segment channels also pass the new effect to mirrorAdd.
        if (c->h_SegmentChannel != 0)
            mirrorAdd(session, store, *c, cell, copy);
        touched.push_back(c);
        ++made;
    }
    return made;
}

} // namespace

WordPositions wordMouthPositions(const PronunciationDictionary& dictionary, const FaceMouthTable& table,
                                 std::size_t face, std::string_view word) {
    WordPositions out;
    // An out-of-range face or a word the dictionary lacks gives empty positions and empty text.
    if (face >= kFaces)
        return out;
    const auto text = dictionary.find(word);
    if (!text)
        return out;
    for (const int id : parsePhonemeText(*text)) {
        // Ids above kLastPhoneme and phonemes whose class is outside 1..kPhonemeClasses are
        // skipped; the table row is indexed by class minus one.
        if (id > kLastPhoneme)
            continue;
        const int cls = phonemeClass(id);
        if (cls < 1 || cls > static_cast<int>(kPhonemeClasses))
            continue;
        int p = table.cells[face][static_cast<std::size_t>(cls - 1)];
        if (p > static_cast<int>(kMouthPositions))
            p = 0; // a damaged table: treated as unassigned
        // Only consecutive equal positions collapse: "d" and "n" are both class 2, so adjacent
        // they add one position; two different classes that map to the same position collapse as
        // well.
        if (!out.positions.empty() && out.positions.back() == p)
            continue;
        out.positions.push_back(p);
        // Every name is followed by ", ", the last one included; an unassigned position 0 has an
        // empty name and adds just ", ".
        out.text += mouthPositionName(p);
        out.text += ", ";
    }
    return out;
}

std::vector<AnimationWord> animationWords(const std::vector<VocalRow>& rows,
                                          const PronunciationDictionary& dictionary, const FaceMouthTable& table,
                                          std::size_t face) {
    std::vector<AnimationWord> out;
    for (const VocalRow& row : rows) {
        // Only the first word of a row carries the row's time; a row with no words adds nothing.
        bool first = true;
        for (std::string& w : rowWords(row.words)) {
            AnimationWord a;
            a.positions = wordMouthPositions(dictionary, table, face, w);
            a.word = std::move(w);
            a.firstOfRow = first;
            if (first)
                a.time = row.time;
            first = false;
            out.push_back(std::move(a));
        }
    }
    return out;
}

std::optional<std::string> animationRefusal(const Session& session, std::size_t face,
                                            const std::vector<GuidKey>& gridRows) {
    // Checks run in a fixed order and the first failing one's message is returned: face range,
    // then both keys set, then both channels active, then both in the grid.
    if (face >= kFaces)
        return std::string(kWordGuidMissing);
    const FaceChannels& f = session.tables().mouthChannels[face];
    if (f.h_WordG == 0)
        return std::string(kWordGuidMissing);
    if (f.h_MouthG == 0)
        return std::string(kMouthGuidMissing);
    const RawChan* word = activeChannel(session, f.h_WordG);
    if (!word)
        return std::string(kWordGuidInvalid);
    const RawChan* mouth = activeChannel(session, f.h_MouthG);
    if (!mouth)
        return std::string(kMouthGuidInvalid);
    std::string missing;
    // Each of the two channels missing from the grid rows is named on its own line after
    // kNotInWorkGroup.
    for (const RawChan* c : {word, mouth})
        if (std::find(gridRows.begin(), gridRows.end(), c->key) == gridRows.end())
            missing += c->name + "\r\n";
    if (!missing.empty())
        return std::string(kNotInWorkGroup) + missing;
    return std::nullopt;
}

std::vector<RawChan*> faceChannelsOf(Session& session, std::size_t face) {
    std::vector<RawChan*> out;
    if (face >= kFaces)
        return out;
    const FaceChannels& f = session.tables().mouthChannels[face];
    // seen keeps a channel used as Word, Mouth or by several positions from being listed twice;
    // the order is Word, Mouth, then positions in order.
    std::set<RawChan*> seen;
    auto add = [&](GuidKey k) {
        if (RawChan* c = activeChannel(session, k); c && seen.insert(c).second)
            out.push_back(c);
    };
    add(f.h_WordG);
    add(f.h_MouthG);
    for (const MouthPositionChannels& p : f.positions)
        for (const GuidKey k : p.channels())
            add(k);
    return out;
}

PlacedWord placeAnimationWord(Session& session, EffectStore& store, Renderer& renderer, std::size_t face,
                              std::string_view word, const std::vector<int>& positions, std::uint32_t firstCell,
                              std::uint32_t lastCell) {
    PlacedWord out;
    if (face >= kFaces) {
        out.refusal = "no such face";
        return out;
    }
    const FaceChannels& f = session.tables().mouthChannels[face];
    RawChan* wordChannel = activeChannel(session, f.h_WordG);
    RawChan* mouthChannel = activeChannel(session, f.h_MouthG);
    // Only the Word channel's kind is checked; the Mouth channel need only be active.
    if (!wordChannel || !mouthChannel || wordChannel->h_SpecialChannel != kWordChannel) {
        out.refusal = "the face has no Word or Mouth channel";
        return out;
    }
    const auto wordLast = lastCellOf(session, *wordChannel);
    const auto mouthLast = lastCellOf(session, *mouthChannel);
    // The lastCell < firstCell test comes first, so the length below cannot underflow; capping it
    // at kMaxEffectLength matters because it is narrowed to 16 bits.
    if (lastCell < firstCell || !wordLast || !mouthLast || lastCell > *wordLast ||
        lastCell - firstCell + 1 > kMaxEffectLength) {
        out.refusal = "the box lies outside the Word channel";
        return out;
    }
    if (!renderer.effectsOverlapping(*wordChannel, firstCell, lastCell).empty()) {
        out.refusal = "an effect already lies in the box on the Word channel";
        return out;
    }
    // The mouth effects to make: positions with an assigned class and channels of their own.
    std::vector<int> mouths;
    // Positions 0 or out of range, and positions with no channels assigned, get no mouth effect;
    // the rest take consecutive cells from firstCell, so positions {3, 0, 5} with channels give
    // cells first and first+1.
    for (const int p : positions)
        if (p >= 1 && p <= static_cast<int>(kMouthPositions) &&
            f.positions[static_cast<std::size_t>(p - 1)].h_MouthPositionHasChannelsAssigned() > 0)
            mouths.push_back(p);
    if (!mouths.empty()) {
        // Computed in 64 bits so a firstCell near the 32-bit limit cannot wrap; with firstCell 100
        // and three mouths, cell 102 must lie on the Mouth channel.
        const std::uint64_t mouthEnd = std::uint64_t{firstCell} + mouths.size() - 1;
        if (mouthEnd > *mouthLast) {
            out.refusal = "the mouth effects would run past the Mouth channel's end";
            return out;
        }
        if (!renderer.effectsOverlapping(*mouthChannel, firstCell, static_cast<std::uint32_t>(mouthEnd)).empty()) {
            out.refusal = "an effect already lies on the Mouth channel there";
            return out;
        }
    }

    const auto length = static_cast<std::uint16_t>(lastCell - firstCell + 1);
    // Every check comes before this first write, so a refusal leaves the grid unchanged; past here
    // a failed mouth effect only ends the loop, leaving the word and earlier mouths in place.
    auto wordEffect = newEffect(session, store, kLevel, *wordChannel, firstCell, length, wordChannel->color);
    if (!wordEffect) {
        out.refusal = "the effects database refused the word";
        return out;
    }
    // The marks are set after newEffect has created the record, so rewriteEffect stores them and
    // the cell is rendered again to show them.
    wordEffect->E_SpecialEffect = kWordEffect;
    wordEffect->setAnimationWord(word.substr(0, EffectData::kWordSize - 1));
    store.rewriteEffect(*wordEffect);
    renderer.renderCell(*wordChannel, firstCell);
    out.touched.push_back(wordChannel);

    std::uint32_t cell = firstCell;
    std::vector<RawChan*> copied;
    for (const int p : mouths) {
        auto mouth = newEffect(session, store, kLevel, *mouthChannel, cell, 1, mouthChannel->color);
        if (!mouth)
            break;
        mouth->E_SpecialEffect = kMouthEffect;
        mouth->E_AnimationFace = static_cast<std::uint8_t>(face);
        // The position is stored 0-based, the index into f.positions that regenerateFace later
        // uses.
        mouth->E_AminationMouth = static_cast<std::uint8_t>(p - 1);
        mouth->setAnimationWord(mouthPositionName(p));
        store.rewriteEffect(*mouth);
        renderer.renderCell(*mouthChannel, cell);
        ++out.mouthEffects;
        std::vector<RawChan*> here;
        out.lightCopies +=
            copyOntoPosition(session, store, *mouth, cell, f.positions[static_cast<std::size_t>(p - 1)], here);
        // Copies are rendered cell by cell here, whereas regenerateFace renders whole channels
        // once.
        for (RawChan* c : here)
            renderer.renderCell(*c, cell);
        copied.insert(copied.end(), here.begin(), here.end());
        ++cell;
    }
    // touched lists the Word channel, then the Mouth channel only if a mouth effect was made, then
    // each copy channel once.
    if (out.mouthEffects > 0)
        out.touched.push_back(mouthChannel);
    for (RawChan* c : copied)
        if (std::find(out.touched.begin(), out.touched.end(), c) == out.touched.end())
            out.touched.push_back(c);
    out.placed = true;
    session.flags().modified = true;
    return out;
}

std::vector<std::size_t> completeFaces(const FaceMouthTable& table) {
    std::vector<std::size_t> out;
    for (std::size_t f = 0; f < kFaces; ++f)
        if (std::all_of(table.cells[f].begin(), table.cells[f].end(),
                        [](std::uint8_t p) { return p >= 1 && p <= kMouthPositions; }))
            out.push_back(f);
    return out;
}

Regenerated regenerateFace(Session& session, EffectStore& store, Renderer& renderer, std::size_t face,
                           Progress& progress) {
    Regenerated out;
    if (face >= kFaces) {
        out.refusal = std::string(kNoSelectionMade);
        return out;
    }
    const FaceChannels& f = session.tables().mouthChannels[face];
    RawChan* mouthChannel = activeChannel(session, f.h_MouthG);
    if (!mouthChannel) {
        out.refusal = std::string(kNoMouthChannelForUpdate);
        return out;
    }
    std::vector<std::pair<std::uint32_t, GuidKey>> cells;
    // The mouth cells are gathered first so the progress total is known before any copy is made.
    mouthChannel->ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { cells.emplace_back(cell, key); });
    progress.begin("ReGenerate Animation Channels for a Face", cells.size());
    std::vector<RawChan*> touched;
    std::uint64_t done = 0;
    for (const auto& [cell, key] : cells) {
        progress.step(++done);
        const auto mouth = store.readEffect(key);
        // Missing records and mouth indices outside the positions are skipped; the index is
        // 0-based, as placeAnimationWord stored it.
        if (!mouth || mouth->E_AminationMouth >= kMouthPositions)
            continue;
        out.copies += copyOntoPosition(session, store, *mouth, cell, f.positions[mouth->E_AminationMouth], touched);
    }
    progress.end();
    // A channel can receive copies from many cells; sorting and unique let each be rendered once.
    // Even with no copies the result is done and the session is marked modified.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    renderer.renderWhole(touched);
    out.touched = touched;
    out.done = true;
    session.flags().modified = true;
    return out;
}

} // namespace vxo
