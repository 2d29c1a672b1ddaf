/*
 * Carries one import run against the session: it adds channels and effects, keeps the report's
 * counters and shows the progress window. The constructor records the channel count, resolution,
 * cell count and modified flag as they were, and marks the session as loading. Each run must end
 * with finish, which commits the effect batch; otherwise the destructor calls cancel, which puts
 * those values back. The destructor's body runs before the batch member is destroyed, so cancel's
 * restoring happens first.
 */
#include "import/ImportWork.h"

#include "import/ImportMessages.h"
#include "model/EffectData.h"
#include "session/Session.h"
#include "support/Progress.h"

#include <algorithm>
#include <limits>

namespace vxo {

ImportWork::ImportWork(Session& session, EffectStore& store, Progress& progress, ImportReport& report)
    : m_session(session), m_store(store), m_progress(progress), m_report(report), m_batch(store),
      m_channelsBefore(session.channels().size()),
      m_resolutionBefore(session.document().h_Resolution25MsecUnits),
      m_cellsBefore(session.document().h_SizeOfDataArrayForAudioAndOutput),
      m_modifiedBefore(session.flags().modified) {
    m_session.flags().loading = true;
}

// A run that never reached finish, including one left by an exception, is treated as cancelled.
ImportWork::~ImportWork() {
    if (!m_done)
        cancel();
    if (m_progressShown)
        m_progress.end();
    m_session.flags().loading = false;
}

void ImportWork::say(std::string_view text) {
    m_report.messages.emplace_back(text);
    m_session.prompts().message(text);
}

// Always returns false so callers can write "return fail(text);". The effects made so far are
// still committed, so they are kept.
bool ImportWork::fail(std::string_view text) {
    say(text);
    finish();
    return false;
}

namespace {
void resizeEmptyChannels(Session& session, std::size_t count) {
    const std::uint32_t cells = session.document().numberOfTimeCells();
    for (std::size_t i = 0; i < count; ++i)
        session.channels()[i].allocateArrays(cells);
}
} // namespace

bool ImportWork::setResolution(std::uint16_t units25ms) {
    MyDocument& doc = m_session.document();
    ChannelTable& channels = m_session.channels();
    // The report gets the normalised resolution in milliseconds, even when the change below is
    // refused.
    m_report.resolutionMs = 25u * MyDocument::normalisedResolution(units25ms);
    if (channels.empty())
        return m_session.setResolution(units25ms);
    // Setting the same resolution again succeeds without marking the document modified.
    if (doc.h_Resolution25MsecUnits == units25ms)
        return true;
    // Resolution changes are refused once any channel holds an effect, because the cells already
    // placed would then stand for other times.
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].ChanEffects.count() != 0) {
            say(kResolutionLockedMessage);
            return false;
        }
    doc.h_Resolution25MsecUnits = MyDocument::normalisedResolution(units25ms);
    // A cell count of zero is left at zero. Otherwise it is recomputed: a songLength25ms of 400
    // with a resolution() of 2 gives 201 cells.
    if (doc.h_SizeOfDataArrayForAudioAndOutput != 0)
        doc.h_SizeOfDataArrayForAudioAndOutput = doc.songLength25ms / doc.resolution() + 1;
    resizeEmptyChannels(m_session, channels.size());
    m_session.flags().modified = true;
    return true;
}

RawChan* ImportWork::addChannel(ChannelSpec spec) {
    // Each added channel gets a fresh key from the session, replacing any key the caller put in
    // the spec.
    spec.key = m_session.newKey();
    auto added = m_session.channels().add(spec, m_session.document().numberOfTimeCells());
    if (!added) {
        say(kNoMemoryForChannel);
        return nullptr;
    }
    m_session.flags().modified = true;
    // Channels are remembered so that finish can shrink them and groupChannelsMade can gather
    // them.
    m_made.push_back(*added);
    ++m_report.channelsMade;
    return *added;
}

bool ImportWork::place(RawChan& channel, const PlannedEffect& planned) {
    // Effects that start before the grid, start past its end or have no length are passed over.
    // The result is still true, because only a store failure stops an import.
    if (planned.cell < 0 || planned.length <= 0 || planned.cell >= channel.cellCount)
        return true;
    constexpr std::int64_t kLongest = std::numeric_limits<std::uint16_t>::max();
    // A length of 70000 is stored as 65535, and the 4465 lost cells are counted as approximated.
    if (planned.length > kLongest)
        m_report.approximated["effect length cut to 65535 cells"] +=
            static_cast<std::uint64_t>(planned.length - kLongest);
    EffectData e = m_session.newEffect();
    e.E_Active = 1;
    e.E_Cmd = planned.cmd;
    e.E_Length = static_cast<std::uint16_t>(std::min(planned.length, kLongest));
    e.E_StartValue = planned.start;
    e.E_EndValue = planned.end;
    e.E_LevelValue = planned.level;
    e.E_RGBcolor = planned.rgb;
    e.E_SpecialEffect = planned.special;
    e.setAnimationWord(planned.word);
    const auto cell = static_cast<std::uint32_t>(planned.cell);
    // A cell holds one effect key, so an earlier effect there is deleted from the store first.
    if (const GuidKey old = channel.ChanEffects.at(cell); old != 0) {
        m_store.deleteEffect(old);
        ++m_report.effectsReplaced;
    }
    if (m_store.addNewEffect(e, m_session.keys()) != kStoreOk) {
        say(kImportStoreError);
        return false;
    }
    // The cell takes the new effect's key only after the store has accepted it.
    channel.ChanEffects.set(cell, e.E_Guid);
    ++m_report.effectsMade[effectKindWord(e.E_Cmd)];
    return true;
}

bool ImportWork::clearEffects(RawChan& channel) {
    bool ok = true;
    channel.ChanEffects.forEach([&](std::uint32_t, GuidKey key) {
        const int r = m_store.deleteEffect(key);
        // A key the store no longer holds is not an error, since the goal is only that none
        // remain.
        ok = ok && (r == kStoreOk || r == kStoreNotFound);
    });
    channel.ChanEffects.clear();
    if (!ok)
        say(kImportStoreError);
    return ok;
}

void ImportWork::begin(std::uint64_t total) {
    m_progress.begin(kWorkingElement, total);
    m_progressShown = true;
}

// Returns true when the user has pressed cancel, and the caller is expected to stop.
bool ImportWork::step(std::uint64_t done) {
    m_progress.step(done);
    return m_progress.cancelled();
}

bool ImportWork::finish() {
    if (m_done)
        return true;
    // The run is marked done before the commit, so a failed commit neither repeats nor leads the
    // destructor to cancel.
    m_done = true;
    if (!m_batch.commit()) {
        say(kImportStoreError);
        return false;
    }
    // Imports append key by key; give back the room the growth left.
    for (RawChan* c : m_made)
        c->ChanEffects.shrinkToFit();
    return true;
}

void ImportWork::groupChannelsMade(std::string_view name) {
    auto& groups = m_session.tables().groups;
    // A group is made only when the session has none; existing groups are left untouched.
    if (!groups.empty())
        return;
    ViewGroup group;
    group.name = std::string(name);
    // Inactive channels are left out, and when none remain no group is made or made active.
    for (const RawChan* c : m_made)
        if (c->active)
            group.add(c->key);
    if (group.channels().empty())
        return;
    groups.push_back(std::move(group));
    m_session.document().h_WhichViewableWorkGroupIsActive = std::string(name);
    m_report.displayGroup = std::string(name);
}

void ImportWork::cancel() {
    m_done = true;
    // The batch's destructor takes the records back; the channels and the cell length go here.
    m_session.channels().truncate(m_channelsBefore);
    MyDocument& doc = m_session.document();
    if (doc.h_Resolution25MsecUnits != m_resolutionBefore ||
        doc.h_SizeOfDataArrayForAudioAndOutput != m_cellsBefore) {
        doc.h_Resolution25MsecUnits = m_resolutionBefore;
        doc.h_SizeOfDataArrayForAudioAndOutput = m_cellsBefore;
        // Channels that stay are resized to the restored cell count only when resolution or cell
        // count had changed.
        resizeEmptyChannels(m_session, m_session.channels().size());
    }
    m_session.flags().modified = m_modifiedBefore;
    m_made.clear();
    m_report.cancelled = true;
    m_report.completed = false;
    // Counts are cleared to match the channels and effects taken back; the messages stay so the
    // report still explains what happened.
    m_report.channelsMade = 0;
    m_report.rgbChannelsMade = 0;
    m_report.effectsMade.clear();
}

} // namespace vxo
