/*
 * Buffers library XML lines in a LibraryWriter that hands full chunks to a Sink callback, and
 * edits library files. mergeIntoLibrary copies a library line by line into an AtomicFile. It puts
 * the new element right after the section's start tag, or otherwise inside a new section before
 * the root's closing tag, and then commits. addLayoutThroughWorkingFile writes the element to a
 * working file, reads it back whole and merges that text. makeLibrary creates an empty library
 * from a typed name.
 */
#include "library/LibraryFile.h"

#include "support/Files.h"
#include "support/UserPrompts.h"

#include <cstdio>
#include <fstream>

namespace vxo {

LibraryWriter::LibraryWriter(Sink sink) : m_sink(std::move(sink)) {
    m_buffer.reserve(kCapacity);
}

void LibraryWriter::append(std::string_view s) {
    if (m_failed)
        return;
    // The room check subtracts rather than adds, so it cannot overflow. If the flush fails, the
    // line is dropped and the writer stays failed.
    if (s.size() > kCapacity - m_buffer.size() && !flush())
        return;
    // The buffer is empty at this point, so an oversized line goes straight to the sink.
    if (s.size() > kCapacity) {
        if (!m_sink(s))
            m_failed = true;
        return;
    }
    m_buffer += s;
    if (kCapacity - m_buffer.size() < kFlushRoom)
        flush();
}

bool LibraryWriter::flush() {
    if (m_failed)
        return false;
    if (!m_buffer.empty() && !m_sink(m_buffer))
        m_failed = true;
    // The buffer is cleared even on failure, so a failed writer never holds data.
    m_buffer.clear();
    // Returns false when this write or any earlier one failed; callers check it before committing.
    return !m_failed;
}

void LibraryWriter::open(std::string_view tag) {
    std::string l;
    l.reserve(tag.size() + 3);
    l += '<';
    l += tag;
    l += ">\n";
    append(l);
}

void LibraryWriter::close(std::string_view tag) {
    std::string l;
    l.reserve(tag.size() + 4);
    l += "</";
    l += tag;
    l += ">\n";
    append(l);
}

void LibraryWriter::text(std::string_view tag, std::string_view value) {
    std::string l;
    l.reserve(2 * tag.size() + value.size() + 6);
    l += '<';
    l += tag;
    l += '>';
    // Values are blanked, not escaped: a '<' in a name becomes a space. Tags are written as given.
    l += blankXmlSpecials(value);
    l += "</";
    l += tag;
    l += ">\n";
    append(l);
}

void LibraryWriter::number(std::string_view tag, std::uint32_t value) {
    text(tag, std::to_string(value));
}

void LibraryWriter::key(std::string_view tag, std::uint64_t value) {
    text(tag, std::to_string(value));
}

void LibraryWriter::level(std::string_view tag, double value) {
    char s[64];
    std::snprintf(s, sizeof s, "%f", value);
    text(tag, s);
}

void LibraryWriter::raw(std::string_view s) {
    append(s);
}

void LibraryWriter::line(std::string_view l) {
    // Adds back the newline that getline strips, so each copied line ends in one '\n'; a '\r' from
    // a CRLF line stays in place.
    append(l);
    append("\n");
}

std::filesystem::path libraryFolder(const std::filesystem::path& homeFolder) {
    return homeFolder / kLibraryFolderName;
}

std::string libraryFileName(std::string_view typed) {
    // Everything from the first dot on is dropped, so "Show.v2" becomes "Show" plus the extension.
    // An empty result, as from ".x", is refused, as is any name containing a slash or backslash.
    const std::string_view name = typed.substr(0, typed.find('.'));
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos)
        return {};
    return std::string(name) + std::string(kLibraryExtension);
}

MakeLibraryResult makeLibrary(const std::filesystem::path& folder, std::string_view typed,
                              UserPrompts& prompts) {
    const std::string name = libraryFileName(typed);
    if (name.empty()) {
        prompts.message(kCreateLibraryFailed);
        return MakeLibraryResult::Failed;
    }
    const std::filesystem::path file = folder / name;
    std::error_code ec;
    // An existing file is replaced only on Yes; if exists reports an error, the file is treated as
    // absent.
    if (std::filesystem::exists(file, ec) && prompts.askYesNo(kReplaceLibraryQuestion) != Answer::Yes)
        return MakeLibraryResult::Declined;
    createFolder(folder);
    AtomicFile out(file);
    // A new library holds only the root's start and end lines, so the first merge finds the
    // closing line and adds the section there.
    const std::string empty = "<" + std::string(kLibraryRoot) + ">\n</" + std::string(kLibraryRoot) + ">\n";
    if (!out.open() || !out.write(empty) || !out.commit()) {
        prompts.message(kCreateLibraryFailed);
        return MakeLibraryResult::Failed;
    }
    return MakeLibraryResult::Made;
}

namespace {

bool startsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// The line is exactly the tag, up to its line end.
bool isTagLine(std::string_view line, std::string_view tag) {
    // The '\r' is removed so files with CRLF line ends still match.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Only an exact "<tag>" matches; attributes or spaces, as in "<Layouts >", do not.
    return line.size() == tag.size() + 2 && line.front() == '<' && line.substr(1, tag.size()) == tag &&
           line.back() == '>';
}

} // namespace

bool mergeIntoLibrary(const std::filesystem::path& library, std::string_view section,
                      const ElementWriter& element, UserPrompts& prompts) {
    std::ifstream in(library, std::ios::binary);
    if (!in) {
        prompts.message(kOpenReadFailed);
        return false;
    }
    AtomicFile out(library);
    if (!out.open()) {
        prompts.message(kOpenWriteFailed);
        return false;
    }
    LibraryWriter w([&out](std::string_view s) { return out.write(s); });
    const std::string closingRoot = "</" + std::string(kLibraryRoot) + ">";
    std::string line;
    bool placed = false;
    while (!placed && std::getline(in, line)) {
        if (isTagLine(line, section)) {
            w.line(line);
            // The new element goes first in the section, ahead of the existing children.
            element(w);
            placed = true;
        } else if (startsWith(line, closingRoot)) {
            w.open(section);
            element(w);
            w.close(section);
            w.line(line);
            placed = true;
            // Nothing after the root belongs to the library.
            in.setstate(std::ios::eofbit);
        } else {
            w.line(line);
        }
    }
    // If the file has neither the section nor the root's closing line, the new section is added at
    // the end.
    if (!placed) {
        w.open(section);
        element(w);
        w.close(section);
    }
    while (std::getline(in, line))
        w.line(line);
    // bad() is set only by read errors, not by reaching the end normally.
    if (in.bad()) {
        prompts.message(kOpenReadFailed);
        return false;
    }
    // The commit comes only after the last buffered bytes are written, so the library is replaced
    // only by a complete copy.
    if (!w.flush() || !out.commit()) {
        prompts.message(kXmlSaveError);
        return false;
    }
    return true;
}

bool addLayoutThroughWorkingFile(const std::filesystem::path& library,
                                 const std::filesystem::path& workingFolder, const ElementWriter& element,
                                 UserPrompts& prompts) {
    const std::filesystem::path data = workingFolder / kLayoutDataFile;
    {
        AtomicFile temp(data);
        if (!temp.open()) {
            prompts.message(kOpenTempFailed);
            return false;
        }
        LibraryWriter w([&temp](std::string_view s) { return temp.write(s); });
        element(w);
        // A layout cut short would be merged as if whole: a failed write ends the command.
        if (!w.flush() || !temp.commit(AtomicFile::Sync::No)) {
            prompts.message(kXmlSaveError);
            return false;
        }
    }
    auto text = readWholeFile(data);
    std::error_code ec;
    // The working file is removed whether or not reading it succeeded.
    std::filesystem::remove(data, ec);
    if (!text) {
        prompts.message(kOpenDataFailed);
        return false;
    }
    return mergeIntoLibrary(
        library, kLayoutsSection, [&](LibraryWriter& w) { w.raw(*text); }, prompts);
}

} // namespace vxo
