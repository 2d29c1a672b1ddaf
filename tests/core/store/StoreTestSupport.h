#pragma once

#include "store/EffectStore.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace vxo::test {

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Memory-backed when available: the store syncs every commit, which a disk makes slow.
        const std::filesystem::path root = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        m_path = root / ("vxo_store_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                         info->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline EffectData makeEffect(GuidKey key, std::uint16_t length = 5, std::string_view name = "Ramp") {
    EffectData e;
    e.E_Guid = key;
    e.E_Cmd = kRampUp;
    e.E_Length = length;
    e.E_EndValue = 100.0f;
    e.setName(name);
    return e;
}

inline constexpr const char* kBase = "Show1";

} // namespace vxo::test
