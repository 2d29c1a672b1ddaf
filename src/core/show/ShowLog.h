#pragma once

#include "support/Clock.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vxo {

// Every line of the show runner's list, appended to "VXO_ShowLog_YYYY-MM-DD.txt" in a folder,
// one file per day, so a night's problems are still there in the morning. The file stays open
// and moves to the next day's file at the first line after midnight.
class ShowLogFile {
public:
    explicit ShowLogFile(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~ShowLogFile();
    ShowLogFile(const ShowLogFile&) = delete;
    ShowLogFile& operator=(const ShowLogFile&) = delete;

    // "19:00:01 line"; a file that cannot be opened loses the line, never the show.
    void append(const LocalTime& t, std::string_view line);
    static std::string fileName(const LocalTime& t);

private:
    std::filesystem::path m_folder;
    std::FILE* m_file = nullptr;
    std::string m_openName;
};

} // namespace vxo
