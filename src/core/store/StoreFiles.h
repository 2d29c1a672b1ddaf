#pragma once

#include "store/RecordTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace vxo {

class Progress;

// The files of one record type of a sequence: "<base>_<TYPE>.dat" holds the records (an
// SQLite database), "<base>_<TYPE>.idx" is the stamp that its key index was checked.
std::filesystem::path storeDataFile(const std::filesystem::path& folder, const std::string& baseName,
                                    const RecordType& type);
std::filesystem::path storeIndexFile(const std::filesystem::path& folder, const std::string& baseName,
                                     const RecordType& type);

enum class FileState { Ok, Missing, NeedsRebuild, OpenError };

struct FileProbe {
    FileState state = FileState::Ok;
    int code = 0; // SQLite result when the state is not Ok
};

// Looks at a record file without changing it.
FileProbe probeStoreFile(const RecordType& type, const std::filesystem::path& dat,
                         const std::filesystem::path& idx);
// Makes an empty record file and its index stamp; 0 or the SQLite result.
int createStoreFile(const RecordType& type, const std::filesystem::path& dat,
                    const std::filesystem::path& idx);
// The progress of one long procedure on a record file, counted in pages of the file and in
// passes over them: 1 read ahead, 2 and 3 the check (tree walk, then row scan), 4 salvage,
// 5 copy. Begins at construction and ends at destruction; a sound file ends after pass 3.
// Never cancelled: a check or rebuild stopped halfway would leave the store neither old nor new.
class FileWork {
public:
    FileWork(Progress& progress, std::string_view title, const std::filesystem::path& dat);
    ~FileWork();
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    static constexpr std::uint64_t kPasses = 5;
    std::uint64_t pages() const { return m_pages; }
    std::uint64_t done() const { return m_done; }
    // Moves to done pages (never back, never past the total).
    void reach(std::uint64_t done);
    void reachPass(std::uint64_t pass) { reach(pass * m_pages); }

    // While it lives, the pages SQLite fetches on the connection move the progress.
    class Watch {
    public:
        Watch(FileWork& work, sqlite3* db);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        static int tick(void* self);
        FileWork& m_work;
        sqlite3* m_db;
        std::uint64_t m_start;
        std::uint64_t m_missesBefore;
    };

private:
    Progress& m_progress;
    std::uint64_t m_pages;
    std::uint64_t m_done = 0;
};

// Full integrity check and the schema: true when the file is sound.
bool checkStoreFile(const RecordType& type, const std::filesystem::path& dat, FileWork& work);

struct RebuildResult {
    int code = 0;           // 0 on success, else the SQLite result
    int systemCode = 0;     // errno of a failed file operation
    bool recovered = false; // the file was damaged and its readable records moved to a fresh one
    std::uint64_t records = 0;
    std::filesystem::path keptAs; // the damaged file, set aside
};

// Integrity check and REINDEX; a damaged file is recovered into a fresh one and set aside.
RebuildResult rebuildStoreFile(const RecordType& type, const std::filesystem::path& dat,
                               const std::filesystem::path& idx, FileWork& work);

} // namespace vxo
