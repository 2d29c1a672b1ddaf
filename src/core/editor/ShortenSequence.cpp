/*
 * Cuts or extends a sequence to match its song after the audio file has been shortened or
 * lengthened. shortenSequenceAt and lengthenSequenceBy first change the song through shortenSong
 * or lengthenSong and store the returned length in songLength25ms. Only then do they resize the
 * channels: trimEffectsToLength for a cut, growToLength for an extension. Trimming runs inside the
 * store's exclusive section because it reads and rewrites effect records while it changes every
 * channel's key row and arrays. Both resize paths also adjust the document's data-array size and
 * mark the session modified.
 */
#include "editor/ShortenSequence.h"

#include "audio/SongFiles.h"
#include "model/ChannelTable.h"
#include "model/PlayMark.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <mutex>
#include <vector>

namespace vxo {

void trimEffectsToLength(Session& session, EffectStore& store, std::uint32_t cells) {
    if (cells == 0)
        return;
    // cells is at least 1 here, so last cannot wrap; for example, cells 100 gives last 99.
    const std::uint32_t last = cells - 1;
    ChannelTable& channels = session.channels();
    store.exclusive([&] {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            RawChan& c = channels[i];
            // Starts in or past the last cell would lie beyond the song.
            c.ChanEffects.clearRange(last, UINT32_MAX);
            // After the clear, the key at or before last is the row's final effect, the only one
            // that can still reach past the new end.
            const auto tail = c.ChanEffects.atOrBefore(last);
            if (tail) {
                EffectData e;
                const int r = store.readEffect(tail->key, e);
                if (r == kStoreNotFound) {
                    c.ChanEffects.set(tail->cell, 0);
                } else if (r == kStoreOk && std::uint64_t{tail->cell} + e.E_Length > last) {
                    e.E_Length = static_cast<std::uint16_t>(last - tail->cell);
                    // A zero length leaves nothing to draw, so the key is dropped instead of an
                    // empty effect being stored.
                    if (e.E_Length == 0)
                        c.ChanEffects.set(tail->cell, 0);
                    else
                        store.rewriteEffect(e);
                }
            }
            // Only channels longer than the new count shrink, and level and colour arrays already
            // shorter than it are left alone.
            if (c.cellCount > cells) {
                c.cellCount = cells;
                c.ChanEffects.resize(cells);
                if (c.hasCopyArray)
                    c.copyArray.resize(cells);
                if (c.levels.size() > cells)
                    c.levels.resize(cells);
                if (c.colors.size() > cells)
                    c.colors.resize(cells);
            }
        }
        MyDocument& doc = session.document();
        if (doc.h_SizeOfDataArrayForAudioAndOutput > cells)
            doc.h_SizeOfDataArrayForAudioAndOutput = cells;
        // The play mark is dropped when it falls in the cut part; a loop end past the new count is
        // reset to 0, the same value setPlayMark uses to clear it.
        if (playMarkCell(doc) >= cells)
            setPlayMarkCell(doc, std::nullopt);
        if (doc.h_AudioPlayMarkTimeUnitPosLoopEnd > cells)
            doc.h_AudioPlayMarkTimeUnitPosLoopEnd = 0;
        session.flags().modified = true;
    });
}

std::uint32_t shortenSequenceAt(Session& session, EffectStore& store, std::uint32_t cell) {
    MyDocument& doc = session.document();
    const std::uint32_t length =
        shortenSong(songFile(session), session.workingFolder(), cell, doc.resolution(), session.prompts());
    // 0 means shortenSong failed, and the sequence's cells are left untouched.
    if (length == 0)
        return 0;
    doc.songLength25ms = length;
    // The cut cell is passed as the new cell count, so that cell and everything after it go.
    trimEffectsToLength(session, store, cell);
    return length;
}

void growToLength(Session& session, std::uint32_t cells) {
    ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        // Growth only: a channel that is already this long or longer keeps its arrays as they are.
        if (c.cellCount >= cells)
            continue;
        c.cellCount = cells;
        c.ChanEffects.resize(cells);
        if (c.hasCopyArray)
            c.copyArray.resize(cells);
        // A lighting channel holds -1 where it has no effect, as its render leaves it.
        if (!c.levels.empty())
            c.levels.resize(cells, c.h_LightingSegment != 0 ? -1.0f : 0.0f);
        if (!c.colors.empty())
            c.colors.resize(cells, 0);
    }
    MyDocument& doc = session.document();
    if (doc.h_SizeOfDataArrayForAudioAndOutput < cells)
        doc.h_SizeOfDataArrayForAudioAndOutput = cells;
    session.flags().modified = true;
}

std::uint32_t lengthenSequenceBy(Session& session, std::uint32_t milliseconds) {
    const std::uint32_t length =
        lengthenSong(songFile(session), session.workingFolder(), milliseconds, session.prompts());
    if (length == 0)
        return 0;
    MyDocument& doc = session.document();
    doc.songLength25ms = length;
    // This is one cell more than the whole quotient, so any remainder of the song still has a
    // cell; for example, length 401 with resolution 2 gives 200 + 1 = 201 cells.
    growToLength(session, length / doc.resolution() + 1);
    return length;
}

} // namespace vxo
