#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "support/Files.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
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

// The library's own file reader asks for each frame's header and body separately: two
// system calls a frame, twice over with the length scan. A stdio stream with a large buffer
// turns them into copies.
struct BufferedMp3 {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::vector<char> buffer; // outlives the stream that uses it
    std::unique_ptr<std::FILE, Closer> file;
};

ssize_t readMp3(void* handle, void* out, std::size_t bytes) {
    std::FILE* f = static_cast<BufferedMp3*>(handle)->file.get();
    const std::size_t got = std::fread(out, 1, bytes, f);
    return got == 0 && std::ferror(f) ? -1 : static_cast<ssize_t>(got);
}

off_t seekMp3(void* handle, off_t offset, int whence) {
    std::FILE* f = static_cast<BufferedMp3*>(handle)->file.get();
    return ::fseeko(f, offset, whence) == 0 ? ::ftello(f) : -1;
}

std::string withReason(std::string_view head, const char* reason) {
    std::string s(head);
    if (reason && *reason)
        s.append("\r\n\r\n").append(reason);
    return s;
}

// Writes the final header over the placeholder at the start of the file being written.
bool patchHeader(const std::filesystem::path& file, const std::array<std::uint8_t, kWavHeaderBytes>& header) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

std::expected<std::filesystem::path, std::string> decodeMp3ToWav(const std::filesystem::path& mp3) {
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> mh(mpg123_new(nullptr, &err));
    if (!mh)
        return std::unexpected(withReason(kOpenError, mpg123_plain_strerror(err)));
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Declared after the handle, so it is gone first; the handle never calls back after
    // decoding (no clean-up function is given).
    BufferedMp3 source;
    source.buffer.resize(std::size_t{1} << 20);
    source.file.reset(std::fopen(mp3.c_str(), "rb"));
    if (!source.file)
        return std::unexpected(withReason(kOpenError, std::strerror(errno)));
    std::setvbuf(source.file.get(), source.buffer.data(), _IOFBF, source.buffer.size());
    if (mpg123_replace_reader_handle(mh.get(), readMp3, seekMp3, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh.get(), &source) != MPG123_OK)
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
    std::uint64_t capacity = UINT64_MAX;
    if (mpg123_scan(mh.get()) == MPG123_OK) {
        const off_t samples = mpg123_length(mh.get());
        if (samples > 0)
            capacity = static_cast<std::uint64_t>(samples / kPcmRate) * kPcmRate * kPcmFrameBytes;
    }

    std::filesystem::path wav = mp3;
    wav.replace_extension(".WAV");
    AtomicFile out(wav);
    if (!out.open() || !out.write(wavHeader(0)))
        return std::unexpected("Error Write WAV from MP3");
    // Decoded through one reused buffer straight into the file: a whole song held in fresh
    // memory costs more in page faults than the decoding itself. Only whole frames are
    // written; a partial one waits at the front of the buffer for its rest.
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::size_t held = 0;        // bytes at the front of the buffer not yet written
    std::uint64_t dataBytes = 0; // whole frames written
    while (dataBytes + held < capacity) {
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size() - held, capacity - dataBytes - held));
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), buffer.data() + held, room, &done);
        held += done;
        const std::size_t whole = held - held % kPcmFrameBytes;
        if (whole > 0) {
            if (!out.write(std::span<const std::uint8_t>(buffer.data(), whole)))
                return std::unexpected("Error Write WAV from MP3");
            dataBytes += whole;
            std::memmove(buffer.data(), buffer.data() + whole, held - whole);
            held -= whole;
        }
        if (rc == MPG123_DONE)
            break;
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc != MPG123_OK)
            return std::unexpected(withReason(kOpenError, mpg123_strerror(mh.get())));
    }
    if (dataBytes == 0)
        return std::unexpected(withReason(kOpenError, "no audio could be decoded"));
    if (dataBytes > 0xFFFFFFFFu - 36)
        return std::unexpected("Error Write WAV from MP3");

    // Renamed into place when complete but not synced: the conversion reads it back at once
    // from the page cache, the song it makes is synced, and the MP3 gives the WAV again.
    if (!patchHeader(out.temporary(), wavHeader(static_cast<std::uint32_t>(dataBytes))) ||
        !out.commit(AtomicFile::Sync::No))
        return std::unexpected("Error Write WAV from MP3");
    return wav;
}

} // namespace vxo
