#pragma once

#include "store/RecordTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vxo {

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
// Full integrity check and the schema: true when the file is sound.
bool checkStoreFile(const RecordType& type, const std::filesystem::path& dat);

struct RebuildResult {
    int code = 0;           // 0 on success, else the SQLite result
    int systemCode = 0;     // errno of a failed file operation
    bool recovered = false; // the file was damaged and its readable records moved to a fresh one
    std::uint64_t records = 0;
    std::filesystem::path keptAs; // the damaged file, set aside
};

// Integrity check and REINDEX; a damaged file is recovered into a fresh one and set aside.
RebuildResult rebuildStoreFile(const RecordType& type, const std::filesystem::path& dat,
                               const std::filesystem::path& idx);

} // namespace vxo
