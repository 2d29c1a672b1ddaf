#pragma once

#include "preview/PreviewDocument.h"
#include "support/Clock.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kPreviewNoFile = "No Preview File Selected";
inline constexpr std::string_view kPreviewCreateError = "Unable to Save Preview";
inline constexpr std::string_view kPreviewWriteError = "Error Saving Preview";
inline constexpr std::string_view kPreviewSaved = "Preview Save Complete";
inline constexpr std::string_view kPreviewOpenError = "Unable to Open Preview";
inline constexpr std::string_view kNotAPreview = "Does Not Appear to be an VXO Preview File";
inline constexpr std::string_view kPreviewVersionMissing = "Version Missing";
inline constexpr std::string_view kPreviewNoObjects = "Error Setting Root Children Raw Objects";
inline constexpr std::string_view kPreviewObjectMissing = "Object Not Found";
inline constexpr std::string_view kPreviewTypeMissing = "Object Type Missing";
inline constexpr std::string_view kPreviewBadLine = "Bad Set Path Line";
inline constexpr std::string_view kPreviewBadUnivChan = "Bad Set Path UnivChan";
inline constexpr std::string_view kPreviewBadTriangle = "Bad Set Path Triangle";
inline constexpr std::string_view kPreviewBadPoint = "Bad Set Path Point";
inline constexpr std::string_view kPreviewBadCustom = "Bad Set Path Custom";
inline constexpr std::string_view kPreviewBadCell = "Custom Cell Position Outside the Box";
inline constexpr std::string_view kPreviewBadTree = "Bad Set Path Tree";
inline constexpr std::string_view kPreviewTreeStrings = "Tree String Count Does Not Match Its Strings";
inline constexpr std::string_view kPreviewBadType = "Object Type Unknown";
inline constexpr std::string_view kPreviewPartialSave =
    "This Preview Loaded Only in Part: Saving Now Drops the Objects that could not be Read\r\n\r\n"
    "Save over the File Anyway?";

enum class PreviewWrite { Saved, CreateFailed, WriteFailed };
// Writes the layout to its file through a temporary file renamed into place; an existing file
// is first copied to "<file>.<day>_<seconds>.old".
PreviewWrite writePreviewFile(const PreviewDocument& doc, const Clock& clock);

// "Save": the messages of the tool bar; a layout that loaded only in part asks first.
bool savePreview(PreviewDocument& doc, const Clock& clock, UserPrompts& prompts);

// Reads a layout. Nullopt when the file cannot be used at all; an object that cannot be read
// is reported, dropped, ends the loading and marks the document as loaded in part.
std::optional<PreviewDocument> loadPreview(const std::filesystem::path& file, UserPrompts& prompts);

// The ".old" name an existing file is given before a save.
std::filesystem::path previewBackupName(const std::filesystem::path& file, const LocalTime& now);

} // namespace vxo
