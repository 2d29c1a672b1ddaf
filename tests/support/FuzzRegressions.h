#pragma once

#include "support/Files.h"
#include "support/TempDir.h"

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

// Feeds every kept input of the folder, each with a fresh scratch folder, under a trace naming it.
template <typename Feed> void replayFuzzRegressions(const std::string& name, Feed&& feed) {
    const auto inputs = fuzzRegressions(name);
    ASSERT_FALSE(inputs.empty()) << "VXO_TEST_DATA unset or no inputs kept in " << name;
    for (const FuzzInput& input : inputs) {
        SCOPED_TRACE(input.name);
        TempDir scratch;
        feed(input.bytes, scratch.path());
    }
}

} // namespace vxo::test
