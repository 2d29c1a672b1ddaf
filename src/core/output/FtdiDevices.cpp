/*
 * Lists the FTDI adapters libftdi1 finds and turns each into an FtdiDeviceInfo: vendor and product
 * packed into id, bus and port into locationId, and the two texts passed through deviceText. The
 * context and the device list are held by unique_ptrs, so both are freed on every return.
 */
#include "output/FtdiDevices.h"

#include <ftdi.h>
#include <libusb.h>

#include <memory>

namespace vxo {

std::string deviceText(std::string_view raw, std::size_t width) {
    // The text is cut at the first NUL before the width applies, so "AB\0CD" gives "AB". Bytes
    // below 0x20 and 0x7F are then dropped, so "A\tB" gives "AB", which is shorter than the width.
    raw = raw.substr(0, raw.find('\0'));
    std::string out;
    for (char c : raw.substr(0, width))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

std::expected<std::vector<FtdiDeviceInfo>, std::string> LibFtdiDevices::devices() {
    const std::unique_ptr<ftdi_context, decltype(&ftdi_free)> ctx(ftdi_new(), &ftdi_free);
    if (!ctx)
        return std::unexpected(std::string("The FTDI Driver could not be Started"));
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: FTDI's vendor id with each of its usual product ids.
    const int found = ftdi_usb_find_all(ctx.get(), &list, 0, 0);
    if (found < 0)
        return std::unexpected(std::string("FTDI Device List Failed - ") + ftdi_get_error_string(ctx.get()));
    const std::unique_ptr<ftdi_device_list, decltype(&ftdi_list_free2)> owned(list, &ftdi_list_free2);

    std::vector<FtdiDeviceInfo> out;
    for (ftdi_device_list* d = list; d; d = d->next) {
        FtdiDeviceInfo info;
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(d->dev, &desc) == 0)
            info.id = (std::uint32_t{desc.idVendor} << 16) | desc.idProduct;
        info.locationId =
            (std::uint32_t{libusb_get_bus_number(d->dev)} << 8) | libusb_get_port_number(d->dev);
        // Each array is one byte longer than its field and zero-filled, so a full-width text still
        // ends in a NUL.
        char description[FtdiDeviceInfo::kDescriptionChars + 1] = {};
        char serial[FtdiDeviceInfo::kSerialChars + 1] = {};
        // A device this user may not open still shows, without its texts.
        if (ftdi_usb_get_strings(ctx.get(), d->dev, nullptr, 0, description, sizeof description, serial,
                                 sizeof serial) == 0) {
            info.description =
                deviceText({description, sizeof description}, FtdiDeviceInfo::kDescriptionChars);
            info.serialNumber = deviceText({serial, sizeof serial}, FtdiDeviceInfo::kSerialChars);
        }
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace vxo
