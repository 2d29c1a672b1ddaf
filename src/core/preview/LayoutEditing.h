#pragma once

#include "preview/PreviewDocument.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kNoPreviewSelected = "No Preview Selected";
inline constexpr std::string_view kTypePreviewName = "Type name of Your Preview";
inline constexpr std::string_view kToolBarTitle = "Preview ToolBar for ";
inline constexpr std::string_view kAssignBackground = "Please Assign a Background Image";
inline constexpr std::string_view kLockQuestion =
    "This will Lock down your Settings - No More Changes!!\r\n\r\nContinue?";
inline constexpr std::string_view kUnlockedExitQuestion =
    "No Editing can be Accomplished until the Resolution and Image are Locked\r\n\r\nStill Want to Exit?";
inline constexpr std::string_view kIdentifyBackground = "Please Identify Background BitMap";
inline constexpr std::string_view kCustomQuestion = "The Size of the Display Pixel GREATLY affects the "
                                                    "Resolution of the Effect.\r\n\r\nIs The Resolution Set "
                                                    "Properly?";
inline constexpr std::string_view kTreeQuestion = "The Size of the Display Pixel GREATLY affects the amount "
                                                  "of screen space Required.\r\n\r\nIs The Resolution Set "
                                                  "Properly?";
inline constexpr std::string_view kQuitQuestion = "Are You Sure You Want To QUIT?";
inline constexpr std::string_view kSaveChangesQuestion = "Do You Wish to SAVE your Changes";
inline constexpr std::string_view kBadPreviewName = "A Preview Name cannot hold / or \\";

// The layouts of the Library folder, sorted.
std::vector<std::string> previewFiles(const std::filesystem::path& libraryFolder);
// "NEW": the file a new layout of this name gets, or nullopt (told) when the name cannot be a
// file name.
std::optional<std::filesystem::path> newPreviewFile(const std::filesystem::path& libraryFolder,
                                                    std::string_view name, UserPrompts& prompts);

// "Lock Resolution and Image": needs a background path of at least 4 characters and a Yes.
bool lockLayout(PreviewDocument& doc, UserPrompts& prompts);

// The size the preview window may take: kept to the documented ranges.
std::uint32_t clampedWidth(std::uint32_t w);
std::uint32_t clampedHeight(std::uint32_t h);

} // namespace vxo
