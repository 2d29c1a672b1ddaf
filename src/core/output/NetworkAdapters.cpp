/*
 * Lists the IPv4 adapters the system reports and backs the NIC selection dialog.
 * SystemNetworkAdapters walks the getifaddrs list and keeps each interface name once, with the
 * first IPv4 address met for it, in dotted form. SelectNicModel takes the addresses of any
 * NetworkAdapterList as its lines, or shows a message when listing fails or finds nothing. Its ok
 * writes the choice into the session document's NIC field and marks the sequence modified only
 * when the value changes.
 */
#include "output/NetworkAdapters.h"

#include "output/ComPorts.h"
#include "session/Session.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vxo {

std::expected<std::vector<NetworkAdapter>, std::string> SystemNetworkAdapters::adapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::unexpected(std::string(kNoNicAdapterFound) + " - " + std::strerror(errno));
    // From here on the list is freed with freeifaddrs on every return, including when push_back
    // throws.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    std::vector<NetworkAdapter> out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        const std::string name(a->ifa_name);
        bool seen = false;
        // Later IPv4 entries of an interface that reports several addresses are dropped.
        for (const NetworkAdapter& n : out)
            seen = seen || n.name == name;
        if (seen)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        // An address inet_ntop cannot format leaves the interface out.
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            out.push_back({name, text});
    }
    return out;
}

SelectNicModel::SelectNicModel(Session& session, NetworkAdapterList& adapters) : m_session(session) {
    auto listed = adapters.adapters();
    if (!listed || listed->empty()) {
        // A failed listing shows its error text and an empty one shows kNoNicAdapterFound; either
        // way the lines stay empty.
        session.prompts().message(listed ? std::string(kNoNicAdapterFound) : listed.error());
        return;
    }
    for (const NetworkAdapter& a : *listed)
        m_lines.push_back(a.address);
}

const std::string& SelectNicModel::current() const {
    return m_session.document().NIC;
}

bool SelectNicModel::ok(bool justUseDefault, std::optional<std::size_t> selected) {
    std::string chosen;
    if (!justUseDefault) {
        // An index past the end counts the same as no selection.
        if (!selected || *selected >= m_lines.size()) {
            m_session.prompts().message(kOutputNoSelection);
            return false;
        }
        chosen = m_lines[*selected];
    }
    // With justUseDefault, chosen stays empty, so the stored setting is cleared.
    if (m_session.document().NIC != chosen) {
        m_session.document().NIC = chosen;
        m_session.flags().modified = true;
    }
    return true;
}

} // namespace vxo
