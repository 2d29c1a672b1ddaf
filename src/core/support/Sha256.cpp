#include "support/Sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

namespace vxo {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void portableBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t count) {
    for (; count > 0; --count, data += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
                   std::uint32_t{data[4 * i + 2]} << 8 | std::uint32_t{data[4 * i + 3]};
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 =
                h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}


} // namespace

Sha256::Sha256(Engine engine) : m_state(kInitial) {
    if (engine != Engine::Best)
        return;
    // Without a context (out of memory) the portable engine gives the same digest, slower.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1)
        m_openssl = ctx;
    else
        EVP_MD_CTX_free(ctx);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_openssl));
}

void Sha256::blocks(const std::uint8_t* data, std::size_t count) {
    portableBlocks(m_state.data(), data, count);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (m_openssl) {
        if (!bytes.empty())
            EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_openssl), bytes.data(), bytes.size());
        return;
    }
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    m_length += n;
    if (m_pendingSize > 0) {
        const std::size_t take = std::min(n, 64 - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, p, take);
        m_pendingSize += take;
        p += take;
        n -= take;
        if (m_pendingSize < 64)
            return;
        blocks(m_pending.data(), 1);
        m_pendingSize = 0;
    }
    if (n >= 64) {
        blocks(p, n / 64);
        p += n / 64 * 64;
        n %= 64;
    }
    std::memcpy(m_pending.data(), p, n);
    m_pendingSize = n;
}

void Sha256::update(std::string_view text) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::finish() {
    if (m_openssl) {
        Digest out{};
        unsigned int size = 0;
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_openssl), out.data(), &size);
        return out;
    }
    const std::uint64_t bits = m_length * 8;
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    const std::size_t pad = (m_pendingSize < 56 ? 56 : 120) - m_pendingSize;
    for (int i = 0; i < 8; ++i)
        tail[pad + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(std::span(tail.data(), pad + 8));
    Digest out;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return out;
}

std::string Sha256::hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::expected<std::string, std::string> sha256OfFile(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f)
        return std::unexpected("cannot open " + file.string());
    Sha256 hash;
    std::vector<std::uint8_t> buf(1 << 20);
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
        hash.update(std::span(buf.data(), n));
    if (std::ferror(f.get()))
        return std::unexpected("cannot read " + file.string());
    return Sha256::hex(hash.finish());
}

std::string sha256sumLine(std::string_view hexDigest, std::string_view fileName) {
    std::string name;
    bool escaped = false;
    for (char c : fileName) {
        if (c == '\\') {
            name += "\\\\";
            escaped = true;
        } else if (c == '\n') {
            name += "\\n";
            escaped = true;
        } else if (c == '\r') {
            name += "\\r";
            escaped = true;
        } else {
            name += c;
        }
    }
    return (escaped ? "\\" : "") + std::string(hexDigest) + "  " + name + "\n";
}

std::optional<Sha256sumEntry> parseSha256sumLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped)
        line.remove_prefix(1);
    if (line.size() < 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
        return std::nullopt;
    Sha256sumEntry e;
    for (char c : line.substr(0, 64)) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return std::nullopt;
        e.hexDigest += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    const std::string_view name = line.substr(66);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!escaped || name[i] != '\\') {
            e.fileName += name[i];
            continue;
        }
        if (++i >= name.size())
            return std::nullopt;
        const char c = name[i];
        e.fileName += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '\\' ? '\\' : '?';
        if (c != 'n' && c != 'r' && c != '\\')
            return std::nullopt;
    }
    if (e.fileName.empty())
        return std::nullopt;
    return e;
}


// ---- Sha256Thread -----------------------------------------------------------------------

Sha256Thread::Sha256Thread() : m_thread([this] { run(); }) {
    m_filling.reserve(kChunk);
}

Sha256Thread::~Sha256Thread() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
}

void Sha256Thread::queueFilling() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queued.size() < kMostQueued; });
    m_queued.push_back(std::move(m_filling));
    if (!m_spare.empty()) {
        m_filling = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_filling = {};
        m_filling.reserve(kChunk);
    }
    lock.unlock();
    m_changed.notify_all();
}

void Sha256Thread::update(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t n = std::min(piece.size(), kChunk - m_filling.size());
        const std::size_t at = m_filling.size();
        m_filling.resize(at + n);
        std::memcpy(m_filling.data() + at, piece.data(), n);
        piece.remove_prefix(n);
        if (m_filling.size() == kChunk)
            queueFilling();
    }
}

void Sha256Thread::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_queued.empty() || m_ending; });
        if (m_queued.empty())
            return;
        std::vector<std::uint8_t> chunk = std::move(m_queued.front());
        m_queued.pop_front();
        lock.unlock();
        m_changed.notify_all();
        m_hash.update(chunk);
        chunk.clear();
        lock.lock();
        m_spare.push_back(std::move(chunk));
    }
}

Sha256::Digest Sha256Thread::finish() {
    if (!m_filling.empty())
        queueFilling();
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
    return m_hash.finish();
}

} // namespace vxo
