#pragma once

#include "output/UniverseRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
class UserPrompts;

inline constexpr std::string_view kManageUniversesTitle = "Manage Universes";
inline constexpr std::string_view kTransportTypeTitle = "Transport Type";
inline constexpr std::string_view kSelectProtocolTitle = "Select Protocol";

enum class TransportKind { None, Com, Ethernet, UsbDmx };

// The kind a "Transport" cell shows (None for anything else).
TransportKind transportKindOfCell(std::string_view cell);

// The steps of choosing a row's transport, each a dialog; nullopt when it is cancelled.
class TransportChoices {
public:
    virtual ~TransportChoices() = default;
    // "Transport Type", preset with the row's kind.
    virtual std::optional<TransportKind> transportType(TransportKind preset) = 0;
    // "Select Com Port": a port number of the COM port table.
    virtual std::optional<std::uint16_t> comPort() = 0;
    // "Select Protocol" over these list names: the index chosen.
    virtual std::optional<std::size_t> protocol(const std::vector<std::string>& names) = 0;
    // The adapter chooser: a serial number.
    virtual std::optional<std::string> adapter() = 0;
};

// "Select Protocol": the protocols of one transport by their list names.
class ProtocolChooser {
public:
    ProtocolChooser(std::vector<std::string> names, UserPrompts& prompts);
    const std::vector<std::string>& lines() const { return m_names; }
    // nullopt after "No Selection Made".
    std::optional<std::size_t> ok(std::optional<std::size_t> selected);

private:
    std::vector<std::string> m_names;
    UserPrompts& m_prompts;
};

// "Manage Universes": the universe rows, the RDS text and the export options; builds the
// universe records on OK and before an export.
class UniverseManagerModel {
public:
    // Builds the rows from the channels; tells the user once when a channel number is missing.
    explicit UniverseManagerModel(Session& session);

    const std::vector<UniverseRow>& rows() const { return m_rows; }

    std::string rdsText;
    bool disableDimmingCurves = false;

    // Ticks or unticks a row's "Active" box; false (and nothing changes) where it is fixed.
    bool setActive(std::size_t row, bool on);
    // A click on the row's "Transport" cell: the transport, then what it needs, each step
    // written as it is chosen. False when nothing could be chosen (the control universe).
    bool chooseTransport(std::size_t row, TransportChoices& choices);
    // Builds the universe records from the active rows; false (message shown) when a row fails.
    bool build();

private:
    Session& m_session;
    std::vector<UniverseRow> m_rows;
};

} // namespace vxo
