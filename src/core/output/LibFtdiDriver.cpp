/*
 * Implements FtdiDriver and FtdiDevice on libftdi1. open finds an adapter by serial number and
 * hands its context to a LibFtdiDevice, which owns it and closes and frees it when destroyed. Each
 * device method forwards to libftdi and returns its code. devices lists adapters through a
 * temporary context freed by Context.
 */
#include "output/FtdiDevice.h"

#include <ftdi.h>

namespace vxo {

namespace {

constexpr int kChipClock = 3000000;
// A USB write that takes longer than this counts as failed rather than holding the output.
constexpr int kWriteTimeoutMs = 50;

struct Context {
    ftdi_context* ctx = ftdi_new();
    ~Context() {
        if (ctx)
            ftdi_free(ctx);
    }
};

class LibFtdiDevice final : public FtdiDevice {
public:
    // Every USB write on this context gives up after kWriteTimeoutMs.
    explicit LibFtdiDevice(ftdi_context* ctx) : m_ctx(ctx) { m_ctx->usb_write_timeout = kWriteTimeoutMs; }
    ~LibFtdiDevice() override {
        ftdi_usb_close(m_ctx);
        ftdi_free(m_ctx);
    }
    int setBaudRate(int baud) override { return ftdi_set_baudrate(m_ctx, baud); }
    int setDataCharacteristics(int wordLength, int stopBits, int parity) override {
        // libftdi sets word length, stop bits, parity and break in one call, so all four are kept
        // here. This call resends the current break state, and setBreak resends the current line
        // settings. Word lengths other than 7 become 8, stop bits other than 2 become one, and
        // parity other than 3 becomes none.
        m_bits = wordLength == 7 ? BITS_7 : BITS_8;
        m_stop = stopBits == 2 ? STOP_BIT_2 : STOP_BIT_1;
        m_parity = parity == 3 ? MARK : NONE;
        return ftdi_set_line_property2(m_ctx, m_bits, m_stop, m_parity, m_break);
    }
    // A divisor of 12 gives 3,000,000 / 12 = 250,000 bit/s. A divisor of 0 or less returns -1
    // without calling the driver.
    int setDivisor(int divisor) override { return divisor > 0 ? ftdi_set_baudrate(m_ctx, kChipClock / divisor) : -1; }
    int setFlowNone() override { return ftdi_setflowctrl(m_ctx, SIO_DISABLE_FLOW_CTRL); }
    int clearRts() override { return ftdi_setrts(m_ctx, 0); }
    int purge(Purge which) override {
        // Any value other than Transmit flushes the receive side.
        return which == Purge::Transmit ? ftdi_tcoflush(m_ctx) : ftdi_tciflush(m_ctx);
    }
    int reset() override { return ftdi_usb_reset(m_ctx); }
    int setBreak(bool on) override {
        m_break = on ? BREAK_ON : BREAK_OFF;
        return ftdi_set_line_property2(m_ctx, m_bits, m_stop, m_parity, m_break);
    }
    SendResult write(std::span<const std::uint8_t> bytes) override {
        SendResult r;
        const int n = ftdi_write_data(m_ctx, bytes.data(), static_cast<int>(bytes.size()));
        // A negative return is libftdi's error code; otherwise it is the byte count written.
        if (n < 0) {
            r.status = SendResult::Failed;
            r.error = n;
        } else {
            r.written = static_cast<std::size_t>(n);
        }
        return r;
    }

private:
    ftdi_context* m_ctx;
    ftdi_bits_type m_bits = BITS_8;
    ftdi_stopbits_type m_stop = STOP_BIT_1;
    ftdi_parity_type m_parity = NONE;
    ftdi_break_type m_break = BREAK_OFF;
};

} // namespace

std::expected<std::unique_ptr<FtdiDevice>, int> LibFtdiDriver::open(const std::string& serialNumber) {
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return std::unexpected(-1);
    // Vendor 0x0403 and the common FTDI product ids; the serial number picks the adapter.
    for (int product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) {
        // Each product id is tried on the same context. The first one that opens passes ownership
        // of ctx to the device.
        if (ftdi_usb_open_desc(ctx, 0x0403, product, nullptr, serialNumber.c_str()) == 0)
            return std::make_unique<LibFtdiDevice>(ctx);
    }
    ftdi_free(ctx);
    return std::unexpected(-3); // device not found
}

std::expected<std::vector<FtdiDeviceInfo>, int> LibFtdiDriver::devices() {
    Context c;
    if (!c.ctx)
        return std::unexpected(-1);
    ftdi_device_list* list = nullptr;
    const int count = ftdi_usb_find_all(c.ctx, &list, 0, 0);
    if (count < 0)
        return std::unexpected(count);
    std::vector<FtdiDeviceInfo> out;
    for (ftdi_device_list* d = list; d; d = d->next) {
        char description[64] = {};
        char serial[16] = {};
        // Only adapters whose texts can be read are listed, with just serial number and
        // description filled in. The buffers are the FtdiDeviceInfo widths plus a NUL.
        if (ftdi_usb_get_strings(c.ctx, d->dev, nullptr, 0, description, sizeof description, serial,
                                 sizeof serial) == 0) {
            FtdiDeviceInfo info;
            info.serialNumber = serial;
            info.description = description;
            out.push_back(std::move(info));
        }
    }
    ftdi_list_free(&list);
    return out;
}

} // namespace vxo
