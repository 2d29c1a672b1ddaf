/*
 * Turns tags and values into one-line XML elements, collects them in a buffer and hands them to an
 * AtomicFile; an optional observer sees each piece only after the file has taken it. Calls go
 * open, then any mix of tag, element and raw lines, then close, which flushes and either commits
 * or discards the file. Once a write fails, m_failed turns every later append into a no-op, and
 * close then discards. rawInPlace in the header fills the same buffer directly and follows the
 * same flush rules.
 */
#include "kit/XmlWriter.h"

#include <charconv>

namespace vxo {

// Only &, <, > and " are replaced, so "a<b" becomes "a&lt;b"; apostrophes and control characters
// pass unchanged. The reserve is only a lower bound, since each replacement lengthens the output.
std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Uses the same four characters as escapeXml, but each becomes a single blank, so the length never
// changes: "a&b" gives "a b".
std::string blankXmlSpecials(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '&' || c == '<' || c == '>' || c == '"')
            c = ' ';
    return out;
}

XmlWriter::XmlWriter(std::filesystem::path file) : m_file(std::move(file)) {
    m_buffer.reserve(kBufferSize);
}

bool XmlWriter::open() {
    // Clearing here keeps a reopened writer from carrying lines over from an earlier attempt, and
    // a successful open also resets m_failed.
    m_buffer.clear();
    m_failed = !m_file.open();
    return !m_failed;
}

void XmlWriter::writeOut(std::string_view s) {
    // The observer is called only for bytes the file accepted, so a checksum built from it covers
    // exactly what was written before any failure.
    if (!m_file.write(s)) {
        m_failed = true;
        return;
    }
    if (m_observer)
        m_observer(s);
}

void XmlWriter::flush() {
    if (m_buffer.empty())
        return;
    writeOut(m_buffer);
    m_buffer.clear();
}

void XmlWriter::append(std::string_view s) {
    if (m_failed)
        return;
    // Never let a line overrun the buffer: flush first when it would not fit, and write a line
    // longer than the whole buffer straight through.
    if (m_buffer.size() + s.size() > kBufferSize)
        flush();
    // After the flush above the buffer is empty, so a line that is still larger than kBufferSize
    // (65536) goes straight to the file without being copied.
    if (s.size() > kBufferSize) {
        writeOut(s);
        return;
    }
    m_buffer.append(s);
    // Keeps at least kFlushRoom bytes free after each line: with a 65536-byte buffer, the buffer
    // is written out once it holds more than 64736 bytes.
    if (kBufferSize - m_buffer.size() < kFlushRoom)
        flush();
}

void XmlWriter::startTag(std::string_view tag) {
    std::string line;
    line.reserve(tag.size() + 3);
    line.append("<").append(tag).append(">\n");
    append(line);
}

void XmlWriter::endTag(std::string_view tag) {
    std::string line;
    line.reserve(tag.size() + 4);
    line.append("</").append(tag).append(">\n");
    append(line);
}

void XmlWriter::element(std::string_view tag, std::string_view content) {
    std::string line;
    line.reserve(2 * tag.size() + content.size() + 6);
    line.append("<").append(tag).append(">").append(content).append("</").append(tag).append(">\n");
    append(line);
}

void XmlWriter::text(std::string_view tag, std::string_view value) {
    // Escaping happens only here, because element writes its content as given; number and key pass
    // their digits through unescaped.
    element(tag, escapeXml(value));
}

namespace {
// A 24-char buffer holds any 64-bit unsigned decimal (at most 20 digits), so to_chars cannot run
// out of room and r.ptr marks the end. The returned view points into the caller's buf and is valid
// only as long as that buffer.
template <typename T> std::string_view toDecimal(char (&buf)[24], T value) {
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return {buf, static_cast<std::size_t>(r.ptr - buf)};
}
} // namespace

void XmlWriter::number(std::string_view tag, std::uint32_t value) {
    char buf[24];
    element(tag, toDecimal(buf, value));
}

void XmlWriter::key(std::string_view tag, std::uint64_t value) {
    char buf[24];
    element(tag, toDecimal(buf, value));
}

void XmlWriter::raw(std::string_view line) {
    append(line);
}

bool XmlWriter::close() {
    // Flushing before the check means a failure while writing the last buffered bytes still leads
    // to a discard.
    flush();
    if (m_failed) {
        m_file.discard();
        return false;
    }
    return m_file.commit();
}

} // namespace vxo
