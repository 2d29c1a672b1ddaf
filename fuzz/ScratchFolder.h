#pragma once

// A folder of the fuzz program's own for the files each input is laid out as, removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vxo::fuzz {

struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

} // namespace vxo::fuzz
