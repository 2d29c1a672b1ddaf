/*
 * Reads the attached adapters once, at construction, and caps them at the list limit. It trims
 * each adapter's texts to the record widths and keeps one display line per adapter, in the same
 * order, so a selected line index maps straight onto m_devices. When the device query fails only
 * its error is kept and both lists stay empty.
 */
#include "output/UsbSerial.h"

#include "output/ComPorts.h"
#include "support/UserPrompts.h"

namespace vxo {

UsbSerialModel::UsbSerialModel(FtdiDeviceList& devices, UserPrompts& prompts) : m_prompts(prompts) {
    auto listed = devices.devices();
    if (!listed) {
        m_error = listed.error();
        return;
    }
    m_devices = std::move(*listed);
    if (m_devices.size() > kMaxListedAdapters)
        m_devices.resize(kMaxListedAdapters);
    for (FtdiDeviceInfo& d : m_devices) {
        // A fake or a driver may hand over anything: hold the texts to the record's widths.
        d.serialNumber = deviceText(d.serialNumber, FtdiDeviceInfo::kSerialChars);
        d.description = deviceText(d.description, FtdiDeviceInfo::kDescriptionChars);
        m_lines.push_back(d.serialNumber + " - " + d.description);
    }
}

std::optional<std::string> UsbSerialModel::ok(std::optional<std::size_t> selected) {
    // An index past the list is treated like no selection; this also covers the empty list left by
    // a failed query.
    if (!selected || *selected >= m_devices.size()) {
        m_prompts.message(kOutputNoSelection);
        return std::nullopt;
    }
    return m_devices[*selected].serialNumber;
}

} // namespace vxo
