#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vxo {

// The universe whose channels carry trigger numbers instead of light levels.
inline constexpr std::uint32_t kControlUniverse = 64000;

inline constexpr std::uint32_t kTransportNone = 0;
inline constexpr std::uint32_t kTransportCom = 1;
inline constexpr std::uint32_t kTransportEthernet = 2;
inline constexpr std::uint32_t kTransportUsbDmx = 3;

inline constexpr std::uint32_t kProtocolRenard = 1;
inline constexpr std::uint32_t kProtocolE131 = 2;
inline constexpr std::uint32_t kProtocolRs485 = 3;
inline constexpr std::uint32_t kProtocolEntecOpen = 4;
inline constexpr std::uint32_t kProtocolEntecPro = 5;
inline constexpr std::uint32_t kProtocolNonRenardDmx = 6;
inline constexpr std::uint32_t kProtocolLynx = 7;
inline constexpr std::uint32_t kProtocolPixelNet = 8;
inline constexpr std::uint32_t kProtocolDiyBlinky = 9;
inline constexpr std::uint32_t kProtocolRenardUsb = 10;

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
