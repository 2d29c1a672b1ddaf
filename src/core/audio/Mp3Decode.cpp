#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "support/Bytes.h"
#include "support/Files.h"

#include <mpg123.h>

#include <memory>
#include <vector>

namespace vxo {

namespace {

constexpr std::string_view kOpenError = "Error Opening Requested MP3 file";

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

std::string withReason(std::string_view head, const char* reason) {
    std::string s(head);
    if (reason && *reason)
        s.append("\r\n\r\n").append(reason);
    return s;
}

} // namespace

std::expected<std::filesystem::path, std::string> decodeMp3ToWav(const std::filesystem::path& mp3) {
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> mh(mpg123_new(nullptr, &err));
    if (!mh)
        return std::unexpected(withReason(kOpenError, mpg123_plain_strerror(err)));
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open(mh.get(), mp3.c_str()) != MPG123_OK)
        return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK)
        return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    mpg123_frameinfo info{};
    if (mpg123_info(mh.get(), &info) != MPG123_OK)
        return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    if (info.layer != 3)
        return std::unexpected("Error Open Memory Format Tag NOT Mp3 in MP3 Conversion");
    if (rate != kPcmRate)
        return std::unexpected("Error Open Memory Saple NOT 44100 in MP3 Conversion");
    if (channels != MPG123_STEREO)
        return std::unexpected("Error Open Memory Num Channels NOT 2 in MP3 Conversion");
    mpg123_format_none(mh.get());
    mpg123_format(mh.get(), kPcmRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // The song keeps the whole seconds of its stated duration, as the sequence lengths expect.
    std::size_t capacity = SIZE_MAX;
    if (mpg123_scan(mh.get()) == MPG123_OK) {
        const off_t samples = mpg123_length(mh.get());
        if (samples > 0)
            capacity = static_cast<std::size_t>(samples / kPcmRate) * kPcmRate * kPcmFrameBytes;
    }
    std::vector<std::uint8_t> data;
    if (capacity != SIZE_MAX)
        data.reserve(capacity);
    std::vector<unsigned char> block(std::size_t{1} << 16);
    while (data.size() < capacity) {
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), block.data(), block.size(), &done);
        const std::size_t take = std::min(done, capacity - data.size());
        data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
        if (rc == MPG123_DONE)
            break;
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc != MPG123_OK)
            return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(data.size() / kPcmFrameBytes * kPcmFrameBytes);
    if (dataBytes == 0)
        return std::unexpected(withReason(kOpenError, "no audio could be decoded"));

    std::filesystem::path wav = mp3;
    wav.replace_extension(".WAV");
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    storeLE<std::uint32_t>(h + 4, dataBytes + 36);
    storeLE<std::uint32_t>(h + 16, 16);
    storeLE<std::uint16_t>(h + 20, 1);
    storeLE<std::uint16_t>(h + 22, 2);
    storeLE<std::uint32_t>(h + 24, kPcmRate);
    storeLE<std::uint32_t>(h + 28, kPcmRate * 4);
    storeLE<std::uint16_t>(h + 32, 4);
    storeLE<std::uint16_t>(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    storeLE<std::uint32_t>(h + 40, dataBytes);
    AtomicFile out(wav);
    if (!out.open() || !out.write(std::span<const std::uint8_t>(h, sizeof h)) ||
        !out.write(std::span<const std::uint8_t>(data.data(), dataBytes)) || !out.commit())
        return std::unexpected("Error Write WAV from MP3");
    return wav;
}

} // namespace vxo
