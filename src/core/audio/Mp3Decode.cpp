#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "support/Bytes.h"
#include "support/Files.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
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

std::expected<DecodedWav, std::string> decodeMp3(const std::filesystem::path& mp3) {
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
    // Decoded straight into the file image behind its 44-byte header, in large pieces.
    constexpr std::size_t kHeader = 44, kPiece = std::size_t{1} << 20;
    std::vector<std::uint8_t> file(kHeader + (capacity != SIZE_MAX ? capacity : 16 * kPiece));
    std::size_t size = 0; // decoded bytes
    while (size < capacity) {
        if (file.size() < kHeader + size + kPiece && capacity == SIZE_MAX)
            file.resize(2 * file.size());
        const std::size_t room = std::min(kPiece, file.size() - kHeader - size);
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), file.data() + kHeader + size, room, &done);
        size += std::min(done, capacity - size);
        if (rc == MPG123_DONE)
            break;
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc != MPG123_OK)
            return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(size / kPcmFrameBytes * kPcmFrameBytes);
    if (dataBytes == 0)
        return std::unexpected(withReason(kOpenError, "no audio could be decoded"));
    file.resize(kHeader + dataBytes);

    DecodedWav wav;
    wav.path = mp3;
    wav.path.replace_extension(".WAV");
    std::uint8_t* h = file.data();
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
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
    // Renamed into place when complete, but not synced: nothing reads the WAV back (the
    // conversion takes these bytes), and the MP3 gives it again.
    AtomicFile out(wav.path);
    if (!out.open() || !out.write(file) || !out.commit(AtomicFile::Sync::No))
        return std::unexpected("Error Write WAV from MP3");
    wav.bytes = std::move(file);
    return wav;
}

std::expected<std::filesystem::path, std::string> decodeMp3ToWav(const std::filesystem::path& mp3) {
    auto wav = decodeMp3(mp3);
    if (!wav)
        return std::unexpected(std::move(wav.error()));
    return std::move(wav->path);
}

} // namespace vxo
