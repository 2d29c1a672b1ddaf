/*
 * Lookups over the kProtocols table and the transport grid names. Each lookup is a linear scan in
 * list order, so the first match wins.
 */
#include "output/OutputCodes.h"

namespace vxo {

const ProtocolInfo* protocolByCode(std::uint32_t code) {
    for (const ProtocolInfo& p : kProtocols)
        if (p.code == code)
            return &p;
    return nullptr;
}

// A grid name matches only under its own transport, so the same name given with another transport
// returns nullptr.
const ProtocolInfo* protocolByGridName(std::uint32_t transport, std::string_view gridName) {
    for (const ProtocolInfo& p : kProtocols)
        if (p.transport == transport && p.gridName == gridName)
            return &p;
    return nullptr;
}

std::vector<const ProtocolInfo*> protocolsOf(std::uint32_t transport) {
    std::vector<const ProtocolInfo*> out;
    for (const ProtocolInfo& p : kProtocols)
        if (p.transport == transport)
            out.push_back(&p);
    return out;
}

std::string_view transportGridName(std::uint32_t transport) {
    switch (transport) {
    case kTransportCom:
        return kTransportComName;
    case kTransportEthernet:
        return kTransportEthernetName;
    case kTransportUsbDmx:
        return kTransportUsbDmxName;
    default:
        return kTransportNoneName;
    }
}

// For the three real transports this is the inverse of transportGridName; "None" and any unknown
// name both give kTransportNone.
std::uint32_t transportOfGridName(std::string_view name) {
    if (name == kTransportComName)
        return kTransportCom;
    if (name == kTransportEthernetName)
        return kTransportEthernet;
    if (name == kTransportUsbDmxName)
        return kTransportUsbDmx;
    return kTransportNone;
}

} // namespace vxo
