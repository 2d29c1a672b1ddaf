#pragma once

#include "model/OutputTables.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;

inline constexpr std::string_view kManageComPortsTitle = "Manage Com Ports and Parallel Ports";
inline constexpr std::string_view kSetUpComPortTitle = "Set Up COM Ports";
inline constexpr std::string_view kSelectComPortTitle = "Select Com Port";
inline constexpr std::string_view kErrorAddingComPort = "Error Adding Com Port";
inline constexpr std::string_view kDataNotFound = "Data Not Found";
inline constexpr std::string_view kOutputNoSelection = "No Selection Made";

// Port numbers the port dialog accepts.
inline constexpr std::uint16_t kMinComPortNumber = 1;
inline constexpr std::uint16_t kMaxComPortNumber = 255;

// "Com%d - %s, %s, %s": number, baud, stop bits, parity.
std::string comPortLine(const ComPort& port);

// What the port dialog starts with for a new port: COM1, no parity, one stop bit, 57600 baud.
ComPort newComPortSettings();

// The ports of the table in use, in table order.
std::vector<ComPort> portsInUse(const ComPortTable& table);

// "Manage Com Ports and Parallel Ports": the list of the sequence's serial ports with Add,
// Modify and Remove. Every change marks the sequence modified and the universes not ready for
// transmission until they are built again.
class ComPortManagerModel {
public:
    explicit ComPortManagerModel(Session& session);

    // One line per port in use; the list follows the table after every change.
    std::vector<std::string> lines() const;
    // The port a line shows.
    std::optional<ComPort> portAt(std::size_t line) const;

    // "Error Adding Com Port" when the table is full. A port already in the table gets the
    // new settings.
    bool add(const ComPort& port);
    // Replaces the settings (port number included) of the port on the line; "Data Not Found"
    // when the line's port is no longer in the table.
    bool modify(std::size_t line, const ComPort& port);
    // "Data Not Found" as above.
    bool remove(std::size_t line);

private:
    void changed();

    Session& m_session;
    std::vector<std::uint16_t> m_shown; // port number of each line
};

// "Select Com Port": the same lines; OK gives the chosen port's number.
class ComPortChooser {
public:
    explicit ComPortChooser(Session& session);

    std::vector<std::string> lines() const;
    // nullopt after "No Selection Made".
    std::optional<std::uint16_t> ok(std::optional<std::size_t> selected);

private:
    Session& m_session;
    std::vector<ComPort> m_ports;
};

} // namespace vxo
