/*
 * Backs the universe manager dialog. The model scans the session's channels and stored universes
 * into editable rows. It lets the user tick rows and walk a row through transport, COM port,
 * protocol and adapter choices. It then hands the rows and the edited RDS text to
 * buildUniverseRecords. ProtocolChooser checks a selection made in a protocol list.
 */
#include "output/UniverseManager.h"

#include "output/ComPorts.h"
#include "output/OutputCodes.h"
#include "output/UniverseBuild.h"
#include "session/Session.h"

namespace vxo {

TransportKind transportKindOfCell(std::string_view cell) {
    switch (transportOfGridName(cell)) {
    case kTransportCom:
        return TransportKind::Com;
    case kTransportEthernet:
        return TransportKind::Ethernet;
    case kTransportUsbDmx:
        return TransportKind::UsbDmx;
    default:
        return TransportKind::None;
    }
}

ProtocolChooser::ProtocolChooser(std::vector<std::string> names, UserPrompts& prompts)
    : m_names(std::move(names)), m_prompts(prompts) {}

std::optional<std::size_t> ProtocolChooser::ok(std::optional<std::size_t> selected) {
    // A missing selection and an index past the list both show the no-selection message and give
    // nullopt.
    if (!selected || *selected >= m_names.size()) {
        m_prompts.message(kOutputNoSelection);
        return std::nullopt;
    }
    return selected;
}

// rdsText starts as a copy of the document's text, and edits reach the document only through
// build.
UniverseManagerModel::UniverseManagerModel(Session& session)
    : rdsText(session.document().RDX_Text), m_session(session) {
    UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
    if (scan.tooMany)
        session.prompts().message(kTooManyUniversesMessage);
    if (scan.missing)
        session.prompts().message(kChannelMissingMessage);
    m_rows = std::move(scan.rows);
}

bool UniverseManagerModel::setActive(std::size_t row, bool on) {
    if (row >= m_rows.size() || !m_rows[row].activeChangeable)
        return false;
    m_rows[row].active = on;
    return true;
}

bool UniverseManagerModel::chooseTransport(std::size_t index, TransportChoices& choices) {
    if (index >= m_rows.size() || m_rows[index].isControl())
        return false;
    UniverseRow& row = m_rows[index];
    const std::optional<TransportKind> kind = choices.transportType(transportKindOfCell(row.transport));
    // Cancelling any step returns true and skips the later ones; for example, a cancelled COM port
    // leaves the new transport with the row's old port.
    if (!kind)
        return true;
    std::uint32_t transport = kTransportNone;
    switch (*kind) {
    case TransportKind::None:
        // Choosing None changes only the transport name; port, protocol and serial keep their old
        // values.
        row.transport = kTransportNoneName;
        return true;
    case TransportKind::Com:
        transport = kTransportCom;
        break;
    case TransportKind::Ethernet:
        transport = kTransportEthernet;
        break;
    case TransportKind::UsbDmx:
        transport = kTransportUsbDmx;
        break;
    }
    row.transport = transportGridName(transport);
    if (transport == kTransportCom) {
        const std::optional<std::uint16_t> port = choices.comPort();
        if (!port)
            return true;
        row.comPort = *port;
    }
    const std::vector<const ProtocolInfo*> offered = protocolsOf(transport);
    std::vector<std::string> names;
    for (const ProtocolInfo* p : offered)
        names.emplace_back(p->listName);
    const std::optional<std::size_t> picked = choices.protocol(names);
    // A cancelled or out-of-range choice leaves the new transport paired with the row's old
    // protocol name.
    if (!picked || *picked >= offered.size())
        return true;
    const ProtocolInfo& protocol = *offered[*picked];
    row.protocol = protocol.gridName;
    // A row with a problem keeps its status and stays fixed even once a protocol is chosen.
    if (!row.problem) {
        row.status = RowStatus::Ready;
        row.activeChangeable = true;
    }
    // The adapter is asked for only when the protocol needs one; cancelling keeps the old serial.
    if (protocol.needsAdapter)
        if (std::optional<std::string> serial = choices.adapter())
            row.serial = std::move(*serial);
    return true;
}

bool UniverseManagerModel::build() {
    return buildUniverseRecords(m_session, m_session.prompts(), m_rows, rdsText);
}

} // namespace vxo
