#pragma once

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vxo::test {

// The inputs kept under tests/data/fuzz-regressions/<name>, by file name, with their bytes.
struct FuzzInput {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<FuzzInput> fuzzRegressions(const std::string& name) {
    std::vector<FuzzInput> out;
    const char* data = std::getenv("VXO_TEST_DATA");
    if (!data)
        return out;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(data) / "fuzz-regressions" / name, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README")
            continue;
        const auto text = readWholeFile(entry.path());
        if (text)
            out.push_back({entry.path().filename().string(), {text->begin(), text->end()}});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

} // namespace vxo::test
