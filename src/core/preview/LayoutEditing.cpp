/*
 * Library-folder and lock helpers for the preview layout editor. They list the layout files, turn
 * a typed name into a layout path, lock a layout's resolution and image, and hold window sizes to
 * their limits. Messages go through UserPrompts, and no file is written here.
 */
#include "preview/LayoutEditing.h"

#include <algorithm>
#include <system_error>

namespace vxo {

std::vector<std::string> previewFiles(const std::filesystem::path& libraryFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error opening or stepping through the folder ends the listing quietly, keeping what was
    // found so far; a folder that cannot be opened gives an empty list.
    for (std::filesystem::directory_iterator it(libraryFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        const std::string name = it->path().filename().string();
        // A name that is only the extension fails the size check, and an entry whose type cannot
        // be read counts as not a regular file.
        if (it->is_regular_file(fec) && name.size() > kPreviewExtension.size() &&
            name.ends_with(kPreviewExtension))
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::filesystem::path> newPreviewFile(const std::filesystem::path& libraryFolder,
                                                    std::string_view name, UserPrompts& prompts) {
    std::string n(name);
    // Only trailing spaces are trimmed. An all-space name gives nullopt without any message.
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    if (n.empty())
        return std::nullopt;
    if (n.find_first_of("/\\") != std::string::npos || n == "." || n == ".." ||
        n.find('\0') != std::string::npos) {
        prompts.message(kBadPreviewName);
        return std::nullopt;
    }
    // The extension is added only when missing, so a name typed with or without it maps to the
    // same file.
    if (!n.ends_with(kPreviewExtension))
        n += kPreviewExtension;
    return libraryFolder / n;
}

bool lockLayout(PreviewDocument& doc, UserPrompts& prompts) {
    // Only the length of the background path is checked, not whether the file exists.
    if (doc.background.size() < 4) {
        prompts.message(kAssignBackground);
        return false;
    }
    if (prompts.askYesNo(kLockQuestion) != Answer::Yes)
        return false;
    doc.locked = true;
    // Marks the document changed as well as locked.
    doc.changed = true;
    return true;
}

std::uint32_t clampedWidth(std::uint32_t w) {
    return std::clamp(w, kMinPreviewWidth, kMaxPreviewWidth);
}

std::uint32_t clampedHeight(std::uint32_t h) {
    return std::clamp(h, kMinPreviewHeight, kMaxPreviewHeight);
}

} // namespace vxo
