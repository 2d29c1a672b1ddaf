/*
 * Turns universe rows into the session's universe records. recordOf checks one row's settings and
 * fills its address fields, and fillSlots maps the session's channels onto the record's slots.
 * buildUniverseRecords runs both plus a frame-size check for each active row, writing the table
 * and the document's ready flag and RDS text. rebuildStoredUniverses feeds it rows scanned from
 * the stored records and reports stored universes whose channels have a problem.
 */
#include "output/UniverseBuild.h"

#include "output/Frames.h"

#include "output/OutputCodes.h"
#include "session/Session.h"

#include <expected>
#include <string>

namespace vxo {

namespace {

// Serial numbers shorter than this cannot name an adapter.
constexpr std::size_t kMinSerialLength = 3;

// Where a row's channels go; the error is the message of the first setting that fails.
std::expected<UniverseRecord, std::string_view> recordOf(const UniverseRow& row) {
    // The checks run in a fixed order, so the message is that of the first failing setting:
    // universe number, channel count, then transport, port, protocol and adapter.
    UniverseRecord u;
    u.h_Universe = row.universe;
    if (row.universe == 0)
        return std::unexpected(kSyncErrorUniverseZero);
    if (row.channels == 0)
        return std::unexpected(kSyncErrorUniverseChannels);
    // A control row gets only its universe number and multi-DMX group; its transport, protocol and
    // serial are neither checked nor stored.
    if (!row.isControl()) {
        const std::uint32_t transport = transportOfGridName(row.transport);
        const ProtocolInfo* p = protocolByGridName(transport, row.protocol);
        switch (transport) {
        case kTransportCom:
            if (row.comPort == 0)
                return std::unexpected(kSyncErrorComPort);
            if (!p)
                return std::unexpected(kSyncErrorComProtocol);
            u.h_Comport = row.comPort;
            break;
        case kTransportEthernet:
        case kTransportUsbDmx:
            if (!p)
                return std::unexpected(kSyncErrorEthernetProtocol);
            break;
        default:
            return std::unexpected(kSyncErrorTransport);
        }
        // Every path that reaches here has a protocol: each transport case returns when p is null,
        // and unknown transports return in the default case.
        if (p->needsAdapter) {
            if (row.serial.size() < kMinSerialLength)
                return std::unexpected(kSerialNumberMissing);
            u.h_FTDI_SerialNumber = row.serial;
        }
        u.h_Transport = transport;
        u.h_Protocol = p->code;
    }
    u.h_MultiDmxGroup = row.multiDmxGroup;
    return u;
}

// Puts every channel of the universe into its slots. False when a channel falls outside the
// slots or the channels do not fill exactly the universe's count.
bool fillSlots(UniverseRecord& u, std::uint32_t channelCount, const ChannelTable& channels) {
    u.channelKeys.assign(channelCount, 0);
    std::uint64_t counted = 0;
    bool inside = true;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (c.controller != u.h_Universe)
            continue;
        // An RGB channel takes three consecutive slots from its 1-based controller channel. At 510
        // it fills slots 509 to 511 (0-based) of a 512-slot universe; at 511 it would need slot
        // 512 and falls outside.
        const std::uint32_t width = c.h_RGB ? 3 : 1;
        // A channel is counted even when it falls outside, so the total still reflects every
        // channel claiming this universe.
        counted += width;
        if (c.controllerChannel == 0 || c.controllerChannel - 1u + width > channelCount) {
            inside = false;
            continue;
        }
        for (std::uint32_t k = 0; k < width; ++k)
            u.channelKeys[c.controllerChannel - 1u + k] = c.key;
    }
    return inside && counted == channelCount;
}

} // namespace

bool buildUniverseRecords(Session& session, UserPrompts& prompts, const std::vector<UniverseRow>& rows,
                          std::string_view rdsText) {
    UniverseTable& table = session.tables().universes;
    MyDocument& doc = session.document();
    // Snapshots of the table, the RDS text and the ready flag let finish mark the session modified
    // only when one of them changed, on success and on failure alike.
    const UniverseTable before = table;
    const std::string rdsBefore = doc.RDX_Text;
    const std::uint16_t readyBefore = doc.OutPutsValidated_ReadyForTransmission;
    auto finish = [&](bool ok) {
        if (!(table == before) || doc.RDX_Text != rdsBefore ||
            doc.OutPutsValidated_ReadyForTransmission != readyBefore)
            session.flags().modified = true;
        return ok;
    };

    table.clear();
    // The flag is cleared first and set to 1 after each appended record, so it stays 0 unless at
    // least one active row builds.
    doc.OutPutsValidated_ReadyForTransmission = 0;
    doc.RDX_Text = std::string(rdsText);
    for (const UniverseRow& row : rows) {
        if (!row.active)
            continue;
        auto record = recordOf(row);
        if (!record) {
            prompts.message(record.error());
            return finish(false);
        }
        if (!fillSlots(*record, row.channels, session.channels())) {
            prompts.message(kSyncErrorChannelToWork);
            return finish(false);
        }
        // A frame carries only so many channels: more would never reach the lights.
        if (auto fits = checkChannelCount(record->h_Universe, static_cast<Protocol>(record->h_Protocol),
                                          record->h_MultiDmxGroup != 0, record->channelKeys.size());
            !fits) {
            prompts.message(fits.error());
            return finish(false);
        }
        if (!table.append(std::move(*record)))
            return finish(false); // rows never outnumber the slots
        doc.OutPutsValidated_ReadyForTransmission = 1;
    }
    return finish(true);
}

bool rebuildStoredUniverses(Session& session, UserPrompts& prompts) {
    const UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
    if (scan.tooMany)
        prompts.message(kTooManyUniversesMessage);
    if (scan.missing)
        prompts.message(kChannelMissingMessage);
    for (const UniverseRow& row : scan.rows) {
        if (!row.problem)
            continue;
        // A problem row is reported only when a record for that universe number is stored.
        for (const UniverseRecord& r : session.tables().universes.records())
            if (r.h_Universe == row.universe) {
                // Trailing commas and blanks are trimmed from the row's info, so "gap at 5, "
                // becomes "gap at 5". Text made only of commas and blanks becomes empty, because
                // npos + 1 wraps to 0.
                std::string why = row.info.substr(0, row.info.find_last_not_of(", ") + 1);
                prompts.message("Universe " + std::to_string(row.universe) + " Not Built - " + why);
                break;
            }
    }
    // The rows come up ticked exactly where a record is stored; confirming builds those.
    return buildUniverseRecords(session, prompts, scan.rows, session.document().RDX_Text);
}

} // namespace vxo
