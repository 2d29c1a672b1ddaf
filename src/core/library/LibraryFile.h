#pragma once

#include "kit/XmlWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vxo {

class UserPrompts;

inline constexpr std::string_view kLibraryExtension = ".vxoLIB";
inline constexpr std::string_view kLibraryFolderName = "Library";
inline constexpr std::string_view kLibraryRoot = "VXOLIBdata";
inline constexpr std::string_view kLayoutsSection = "Layouts";
inline constexpr std::string_view kEffectGroupsSection = "EffectElements";
inline constexpr std::string_view kLayoutDataFile = "TempLibData.xml";

inline constexpr std::string_view kNewLibraryPrompt = "Enter New Library's Name";
inline constexpr std::string_view kCreateLibraryFailed = "Failed to Create New Library";
inline constexpr std::string_view kReplaceLibraryQuestion =
    "A Library of that Name Already Exists\r\n\r\nReplace it with an Empty Library?\r\n\r\n"
    "Everything it holds will be Lost";
inline constexpr std::string_view kOpenReadFailed = "Failed to Open XML Read File";
inline constexpr std::string_view kOpenWriteFailed = "Failed to Open XML Write File";
inline constexpr std::string_view kOpenDataFailed = "Failed to Open XML Data File";
inline constexpr std::string_view kUnableToOpenLibrary = "Unable to Open Library";
inline constexpr std::string_view kNotALibrary = "Does Not Appear to be a VXO Library File";
inline constexpr std::string_view kOpenTempFailed = "Error Opening Temp Library File";

// Gathers library lines in a text buffer and hands them to the sink whenever fewer than 800
// bytes of room are left. Nothing is ever cut: a piece larger than the room left goes out
// after the buffer is emptied. After a failed hand-over everything else is dropped and
// failed() tells so.
class LibraryWriter {
public:
    static constexpr std::size_t kCapacity = 100000;
    static constexpr std::size_t kFlushRoom = 800;
    using Sink = std::function<bool(std::string_view)>;

    explicit LibraryWriter(Sink sink);

    void open(std::string_view tag);  // "<tag>"
    void close(std::string_view tag); // "</tag>"
    // "<tag>value</tag>", with each ", &, < and > of the value turned into a blank.
    void text(std::string_view tag, std::string_view value);
    void number(std::string_view tag, std::uint32_t value);
    void key(std::string_view tag, std::uint64_t value);
    void level(std::string_view tag, double value); // six decimals
    // One line as given (already in the file's form).
    void line(std::string_view l);
    // Text already in the file's form, line ends included.
    void raw(std::string_view s);

    // Hands over what is gathered; false when this or an earlier hand-over failed.
    bool flush();
    bool failed() const { return m_failed; }

private:
    void append(std::string_view s);

    Sink m_sink;
    std::string m_buffer;
    bool m_failed = false;
};

// The Library folder below the home folder.
std::filesystem::path libraryFolder(const std::filesystem::path& homeFolder);
// A library's file name from what the user typed: cut at the first dot, plus ".vxoLIB".
// Empty when nothing usable is left (no name, or a folder separator in it).
std::string libraryFileName(std::string_view typed);

enum class MakeLibraryResult { Made, Declined, Failed };
// "Make New Library" after the name prompt: writes an empty library. An existing library is
// emptied only after the user agrees.
MakeLibraryResult makeLibrary(const std::filesystem::path& folder, std::string_view typed,
                              UserPrompts& prompts);

// Writes one element's lines through the writer.
using ElementWriter = std::function<void(LibraryWriter&)>;

// Rewrites the library with the element first in its section (creating the section before the
// closing root line when there is none). The new content goes to a file beside the library
// that replaces it by rename only when every write succeeded; on any failure the message is
// shown and the library is left as it was.
bool mergeIntoLibrary(const std::filesystem::path& library, std::string_view section,
                      const ElementWriter& element, UserPrompts& prompts);

// A layout element is first written whole into the working file TempLibData.xml, then merged
// from there; the working file is removed afterwards.
bool addLayoutThroughWorkingFile(const std::filesystem::path& library,
                                 const std::filesystem::path& workingFolder, const ElementWriter& element,
                                 UserPrompts& prompts);

} // namespace vxo
