#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace vxo {

// Creates every missing folder along the path; true when the folder exists afterwards.
bool createFolder(const std::filesystem::path& folder);

// Writes a file so that readers only ever see the old or the complete new content: the bytes
// go to a temporary file beside the target, are flushed to disk, then renamed over it.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile(); // an uncommitted file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view text);
    enum class Sync { Yes, No };
    // Flushes, syncs (unless told not to) and renames into place. False (and the target
    // untouched) on any failure.
    bool commit(Sync sync = Sync::Yes);
    void discard();

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporary() const { return m_temp; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_failed = false;
};

// Reads a whole file; an error text when it cannot be read.
std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& file);

} // namespace vxo
