#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// SHA-256 (FIPS 180-4), fed in pieces of any size. The best engine is OpenSSL's, which uses
// the processor's SHA instructions and schedules them well: compiled shows run to tens of
// megabytes. The portable one is this file's own, kept to check it against.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    enum class Engine { Best, Portable };

    explicit Sha256(Engine engine = Engine::Best);
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // The digest of everything fed so far; the object must not be fed afterwards.
    Digest finish();

    static std::string hex(const Digest& digest);

private:
    void blocks(const std::uint8_t* data, std::size_t count);

    void* m_openssl = nullptr; // OpenSSL's digest context for the best engine, else null
    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_length = 0;
};

// The SHA-256 of a stream, worked out on a thread of its own so whoever writes a large file
// does not wait for it: pieces are copied into chunks the thread takes in order.
class Sha256Thread {
public:
    Sha256Thread();
    ~Sha256Thread();
    Sha256Thread(const Sha256Thread&) = delete;
    Sha256Thread& operator=(const Sha256Thread&) = delete;

    void update(std::string_view piece);
    // The digest of everything fed so far; the object must not be fed afterwards.
    Sha256::Digest finish();

private:
    static constexpr std::size_t kChunk = 1 << 20;
    static constexpr std::size_t kMostQueued = 8; // bounds the memory a slow hash can hold

    void queueFilling();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_queued;
    std::vector<std::vector<std::uint8_t>> m_spare;
    std::vector<std::uint8_t> m_filling;
    bool m_ending = false;
    Sha256 m_hash; // the thread's alone until it has ended
    std::thread m_thread;
};

// The lower-case hexadecimal digest of a whole file, or a text saying why it cannot be read.
std::expected<std::string, std::string> sha256OfFile(const std::filesystem::path& file);

// A line of a checksum list as sha256sum writes it: "HASH  NAME\n"; names holding a backslash
// or a line feed are escaped the tool's way (a leading backslash marks the line).
std::string sha256sumLine(std::string_view hexDigest, std::string_view fileName);

struct Sha256sumEntry {
    std::string hexDigest;
    std::string fileName;
};
// Reads one such line (binary-mode '*' names too); nullopt when it is not one.
std::optional<Sha256sumEntry> parseSha256sumLine(std::string_view line);

} // namespace vxo
