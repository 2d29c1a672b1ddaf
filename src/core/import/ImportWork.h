#pragma once

#include "import/ImportReport.h"
#include "import/PlannedEffect.h"
#include "model/ChannelTable.h"
#include "store/EffectStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Progress;
class Session;
struct RawChan;

// What every import shares: the channels and effect records it makes, the messages it shows,
// the counts of its report, and one store transaction over all of it. A failure message
// keeps what was made (the user sees how far the import got); a cancel takes it all back, so
// the sequence is as it was before the import began.
class ImportWork {
public:
    ImportWork(Session& session, EffectStore& store, Progress& progress, ImportReport& report);
    ~ImportWork(); // rolls back when neither finished nor failed
    ImportWork(const ImportWork&) = delete;
    ImportWork& operator=(const ImportWork&) = delete;

    Session& session() { return m_session; }
    EffectStore& store() { return m_store; }
    ImportReport& report() { return m_report; }

    // Shows a message and notes it in the report.
    void say(std::string_view text);
    // Shows a failure message and keeps what was made so far. Always false, for "return fail(...)".
    bool fail(std::string_view text);

    // Sets the cell length before any channel is made; a new sequence may already hold its
    // master lighting channel, whose (empty) arrays follow the new cell count. The grid is
    // sized from the song at the new length.
    bool setResolution(std::uint16_t units25ms);

    // Adds a channel with a new key; "No Memory For Channel Data Available" when refused.
    RawChan* addChannel(ChannelSpec spec);
    const std::vector<RawChan*>& channelsMade() const { return m_made; }

    // Makes the record and puts its key at its first cell. Lengths past what a record holds
    // are cut (and counted as approximated); an effect already starting in the cell is
    // replaced and its record removed. False on a store failure (already told).
    bool place(RawChan& channel, const PlannedEffect& effect);
    // Removes a channel's effects and their records (a merged RGB channel starts afresh).
    bool clearEffects(RawChan& channel);

    // The progress window: one step per channel; true when the user asked to stop.
    void begin(std::uint64_t total);
    bool step(std::uint64_t done);

    // Commits everything made. False (after the message) when the store refused.
    bool finish();
    // A sequence without display groups shows no rows: the active channels made become a
    // group of that name, made the one to work on, so the imported show is there to see.
    void groupChannelsMade(std::string_view name);
    // Takes back every channel and record made and the cell length set, as if never begun.
    void cancel();

private:
    Session& m_session;
    EffectStore& m_store;
    Progress& m_progress;
    ImportReport& m_report;
    EffectStore::Batch m_batch;
    std::size_t m_channelsBefore;
    std::uint16_t m_resolutionBefore;
    std::uint32_t m_cellsBefore;
    bool m_modifiedBefore;
    bool m_done = false;
    bool m_progressShown = false;
    std::vector<RawChan*> m_made;
};

inline constexpr std::string_view kImportStoreError =
    "Unable to Write the Imported Effects to the Effects DataBase";

} // namespace vxo
