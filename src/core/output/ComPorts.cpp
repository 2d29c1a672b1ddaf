/*
 * Formats serial-port list lines and backs two dialogs: a manager that edits the session's COM
 * port table and a chooser that picks one port. The manager keeps only a port number per line and
 * looks each one up in the table when asked. After each successful add, modify or remove it marks
 * the session modified, clears the ready-for-transmission flag and rebuilds its numbers from the
 * ports in use. The chooser copies the ports in use once, when it is built, so later table changes
 * do not reach it.
 */
#include "output/ComPorts.h"

#include "session/Session.h"

#include <cstdio>

namespace vxo {

std::string comPortLine(const ComPort& port) {
    // The baud field is an index into these words: 0 is 38400, 1 is 57600, 2 is 115200, and any
    // larger value shows "? baud".
    static constexpr const char* bauds[] = {"38400 baud", "57600 baud", "115200 baud"};
    const char* baud = port.baud < std::size(bauds) ? bauds[port.baud] : "? baud";
    // snprintf cuts the text at the buffer's size rather than writing past it.
    char line[96];
    std::snprintf(line, sizeof line, "Com%d - %s, %s, %s", int{port.portNumber}, baud,
                  port.stop ? "2 Stop Bits" : "1 Stop Bit", port.parity ? "Mark Parity" : "No Parity");
    return line;
}

ComPort newComPortSettings() {
    ComPort p;
    p.portNumber = 1;
    // Baud index 1 is "57600 baud" in comPortLine; the other fields keep ComPort's defaults.
    p.baud = 1;
    return p;
}

std::vector<ComPort> portsInUse(const ComPortTable& table) {
    std::vector<ComPort> out;
    for (const ComPort& p : table.entries())
        if (p.inUse)
            out.push_back(p);
    return out;
}

// Lines start as the numbers of the in-use ports, in table order.
ComPortManagerModel::ComPortManagerModel(Session& session) : m_session(session) {
    for (const ComPort& p : portsInUse(session.tables().comPorts))
        m_shown.push_back(p.portNumber);
}

std::vector<std::string> ComPortManagerModel::lines() const {
    std::vector<std::string> out;
    // A number the table no longer holds gives no line.
    for (std::uint16_t number : m_shown)
        if (const ComPort* p = m_session.tables().comPorts.find(number))
            out.push_back(comPortLine(*p));
    return out;
}

std::optional<ComPort> ComPortManagerModel::portAt(std::size_t line) const {
    if (line >= m_shown.size())
        return std::nullopt;
    const ComPort* p = m_session.tables().comPorts.find(m_shown[line]);
    // A copy, so the value stays valid after later edits change the table.
    return p ? std::optional<ComPort>(*p) : std::nullopt;
}

void ComPortManagerModel::changed() {
    // A change forces the outputs to be validated again before they can be sent.
    m_session.flags().modified = true;
    m_session.document().OutPutsValidated_ReadyForTransmission = 0;
    // Lines follow the table, so a port added again shows once with its new settings.
    m_shown.clear();
    for (const ComPort& p : portsInUse(m_session.tables().comPorts))
        m_shown.push_back(p.portNumber);
}

bool ComPortManagerModel::add(const ComPort& port) {
    // Nothing changes when the table refuses the port.
    if (!m_session.tables().comPorts.add(port)) {
        m_session.prompts().message(kErrorAddingComPort);
        return false;
    }
    changed();
    return true;
}

bool ComPortManagerModel::modify(std::size_t line, const ComPort& port) {
    ComPortTable& table = m_session.tables().comPorts;
    // The line's port is found by number, not by position in the table.
    if (line >= m_shown.size() || !table.remove(m_shown[line])) {
        m_session.prompts().message(kDataNotFound);
        return false;
    }
    // The old entry is free again, so this cannot fail; an entry with the new number, if
    // there was one, takes the settings, keeping numbers unique.
    table.add(port);
    changed();
    return true;
}

bool ComPortManagerModel::remove(std::size_t line) {
    // As in modify, an out-of-range line and a number already gone are treated alike.
    if (line >= m_shown.size() || !m_session.tables().comPorts.remove(m_shown[line])) {
        m_session.prompts().message(kDataNotFound);
        return false;
    }
    changed();
    return true;
}

ComPortChooser::ComPortChooser(Session& session)
    : m_session(session), m_ports(portsInUse(session.tables().comPorts)) {}

std::vector<std::string> ComPortChooser::lines() const {
    std::vector<std::string> out;
    for (const ComPort& p : m_ports)
        out.push_back(comPortLine(p));
    return out;
}

std::optional<std::uint16_t> ComPortChooser::ok(std::optional<std::size_t> selected) {
    // A missing selection and an index past the snapshot both give the message and no port.
    if (!selected || *selected >= m_ports.size()) {
        m_session.prompts().message(kOutputNoSelection);
        return std::nullopt;
    }
    return m_ports[*selected].portNumber;
}

} // namespace vxo
