#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vxo {

// The universe whose channels carry trigger numbers instead of light levels.
inline constexpr std::uint32_t kControlUniverse = 64000;

// Transport and protocol codes of a universe record, typed; the plain codes below are the same
// values for the tables and files that hold them as numbers.
enum class TransportCode : std::uint32_t { None = 0, Com = 1, Ethernet = 2, UsbDmx = 3 };

enum class Protocol : std::uint32_t {
    Renard = 1,
    E131 = 2,
    RS485 = 3,
    EnttecOpen = 4,
    EnttecPro = 5,
    NonRenardDmx = 6,
    Lynx = 7,
    PixelNet = 8,
    DIYBlinky = 9,
    RenardUsb = 10,
};

constexpr std::uint32_t codeOf(TransportCode t) {
    return static_cast<std::uint32_t>(t);
}
constexpr std::uint32_t codeOf(Protocol p) {
    return static_cast<std::uint32_t>(p);
}

inline constexpr std::uint32_t kTransportNone = codeOf(TransportCode::None);
inline constexpr std::uint32_t kTransportCom = codeOf(TransportCode::Com);
inline constexpr std::uint32_t kTransportEthernet = codeOf(TransportCode::Ethernet);
inline constexpr std::uint32_t kTransportUsbDmx = codeOf(TransportCode::UsbDmx);

inline constexpr std::uint32_t kProtocolRenard = codeOf(Protocol::Renard);
inline constexpr std::uint32_t kProtocolE131 = codeOf(Protocol::E131);
inline constexpr std::uint32_t kProtocolRs485 = codeOf(Protocol::RS485);
inline constexpr std::uint32_t kProtocolEntecOpen = codeOf(Protocol::EnttecOpen);
inline constexpr std::uint32_t kProtocolEntecPro = codeOf(Protocol::EnttecPro);
inline constexpr std::uint32_t kProtocolNonRenardDmx = codeOf(Protocol::NonRenardDmx);
inline constexpr std::uint32_t kProtocolLynx = codeOf(Protocol::Lynx);
inline constexpr std::uint32_t kProtocolPixelNet = codeOf(Protocol::PixelNet);
inline constexpr std::uint32_t kProtocolDiyBlinky = codeOf(Protocol::DIYBlinky);
inline constexpr std::uint32_t kProtocolRenardUsb = codeOf(Protocol::RenardUsb);

// One protocol with the names it goes by: in the "Select Protocol" list, in the universe
// grid and in the output sequence file.
struct ProtocolInfo {
    std::uint32_t code;
    std::uint32_t transport;
    std::string_view listName;
    std::string_view gridName;
    std::string_view fileName;
    bool needsAdapter; // driven through an FTDI adapter named by its serial number
};

// In the order the protocol lists show them.
inline constexpr std::array<ProtocolInfo, 10> kProtocols{{
    {kProtocolRenard, kTransportCom, "Renard", "RENARD", "RENARD", false},
    {kProtocolNonRenardDmx, kTransportCom, "Non_Renard_DMX", "Non_Renard_DMX", "Non_Renard_DMX", false},
    {kProtocolRenardUsb, kTransportCom, "RENARD_USB", "RENARD_USB", "RENARD_USB", true},
    {kProtocolE131, kTransportEthernet, "E131", "E131", "E131", false},
    {kProtocolRs485, kTransportEthernet, "RS485", "RS485", "?????", false},
    {kProtocolEntecOpen, kTransportUsbDmx, "FTDI(DLL) - Entec_Open", "FTDI(DLL)-Entec_Open", "Entec_Open",
     true},
    {kProtocolEntecPro, kTransportUsbDmx, "FTDI(DLL) - Entec_Pro", "FTDI(DLL)-Entec_Pro", "Entec_Pro", true},
    {kProtocolLynx, kTransportUsbDmx, "FTDI(DLL) - Lynx", "FTDI(DLL)-Lynx", "FTDI_VC", true},
    {kProtocolPixelNet, kTransportUsbDmx, "FTDI(DLL) - PixelNet - 4096 Channels", "FTDI(DLL)-PixelNet",
     "PIXELNET", true},
    {kProtocolDiyBlinky, kTransportUsbDmx, "FTDI(DLL) - DIYBlinkey - 8092 Channels", "FTDI(VC)-DIYBlinky",
     "DIYBLINKY", true},
}};

inline constexpr std::string_view kTransportNoneName = "None";
inline constexpr std::string_view kTransportComName = "COM";
inline constexpr std::string_view kTransportEthernetName = "ETHERNET";
inline constexpr std::string_view kTransportUsbDmxName = "USB_DMX";
inline constexpr std::string_view kControlTransportName = "Control";
inline constexpr std::string_view kControlProtocolName = "Triggers";

// nullptr for a code outside the table.
const ProtocolInfo* protocolByCode(std::uint32_t code);
// The protocol with this grid name under this transport; nullptr when there is none.
const ProtocolInfo* protocolByGridName(std::uint32_t transport, std::string_view gridName);
// The protocols one transport offers, in list order.
std::vector<const ProtocolInfo*> protocolsOf(std::uint32_t transport);

// "None", "COM", "ETHERNET" or "USB_DMX"; "None" for an unknown code.
std::string_view transportGridName(std::uint32_t transport);
// The code of a grid name; kTransportNone for "None" and anything unknown.
std::uint32_t transportOfGridName(std::string_view name);

} // namespace vxo
