#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;

inline constexpr std::string_view kSelectNicTitle = "Select Which NIC Card to Use";
inline constexpr std::string_view kNoNicAdapterFound = "No NIC Adapter Found";

struct NetworkAdapter {
    std::string name;
    std::string address; // its first IPv4 address, dotted
    bool operator==(const NetworkAdapter&) const = default;
};

// The network adapters this computer reports.
class NetworkAdapterList {
public:
    virtual ~NetworkAdapterList() = default;
    virtual std::expected<std::vector<NetworkAdapter>, std::string> adapters() = 0;
};

// Every interface with an IPv4 address, once, with the first address the system gives it.
class SystemNetworkAdapters final : public NetworkAdapterList {
public:
    std::expected<std::vector<NetworkAdapter>, std::string> adapters() override;
};

class FixedNetworkAdapters final : public NetworkAdapterList {
public:
    explicit FixedNetworkAdapters(std::vector<NetworkAdapter> adapters = {})
        : m_adapters(std::move(adapters)) {}
    std::expected<std::vector<NetworkAdapter>, std::string> adapters() override { return m_adapters; }

private:
    std::vector<NetworkAdapter> m_adapters;
};

// "Select Which NIC Card to Use": the adapters' addresses, the sequence's current setting and
// "Just Use Default".
class SelectNicModel {
public:
    SelectNicModel(Session& session, NetworkAdapterList& adapters);

    const std::vector<std::string>& lines() const { return m_lines; }
    // The sequence's setting ("Current NIC:"), empty for the default adapter.
    const std::string& current() const;
    // Just Use Default clears the setting; otherwise the selected address becomes it
    // ("No Selection Made" without one). A change marks the sequence modified.
    bool ok(bool justUseDefault, std::optional<std::size_t> selected);

private:
    Session& m_session;
    std::vector<std::string> m_lines;
};

} // namespace vxo
