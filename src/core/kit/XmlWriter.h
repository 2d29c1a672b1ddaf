#pragma once

#include "support/Files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kXmlSaveError = "Error Saving XML Sequence";

// Writes the program's XML files: one element per line, no attributes, no indentation, and
// container elements as bare start and end tag lines. Lines are collected in a buffer that is
// written out when fewer than 800 bytes stay free and at the end. The file appears under its
// name only when complete.
class XmlWriter {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr std::size_t kFlushRoom = 800;

    explicit XmlWriter(std::filesystem::path file);

    bool open();
    void startTag(std::string_view tag);
    void endTag(std::string_view tag);
    // "<tag>text</tag>" with &, <, > and " escaped so the file parses back to the same text.
    void text(std::string_view tag, std::string_view value);
    void number(std::string_view tag, std::uint32_t value);
    void key(std::string_view tag, std::uint64_t value);
    // A line written as given (a declaration, say).
    void raw(std::string_view line);
    // A line of at most `most` bytes made in place, for writers of millions of lines:
    // fill(char* at) writes it there and returns where it ended.
    template <typename Fill> void rawInPlace(std::size_t most, Fill&& fill) {
        if (m_failed)
            return;
        if (most > kBufferSize - kFlushRoom) {
            std::string line(most, '\0');
            line.resize(static_cast<std::size_t>(fill(line.data()) - line.data()));
            raw(line);
            return;
        }
        if (m_buffer.size() + most > kBufferSize)
            flush();
        const std::size_t at = m_buffer.size();
        m_buffer.resize_and_overwrite(at + most, [&](char* p, std::size_t) {
            return static_cast<std::size_t>(fill(p + at) - p);
        });
        if (kBufferSize - m_buffer.size() < kFlushRoom)
            flush();
    }

    // Sees every piece of the file as it is written, in order (to checksum it on the way).
    void observeWrites(std::function<void(std::string_view)> observer) { m_observer = std::move(observer); }

    // Writes what is left and puts the file in place; false after any failed write.
    bool close();
    bool failed() const { return m_failed; }
    // Drops the file: nothing appears under its name.
    void discard() { m_file.discard(); }

private:
    void element(std::string_view tag, std::string_view content);
    void append(std::string_view s);
    void flush();
    void writeOut(std::string_view s);

    AtomicFile m_file;
    std::string m_buffer;
    std::function<void(std::string_view)> m_observer;
    bool m_failed = false;
};

std::string escapeXml(std::string_view text);
// Replaces each ", &, < and > by a blank, for the writers that store texts that way.
std::string blankXmlSpecials(std::string_view text);

} // namespace vxo
