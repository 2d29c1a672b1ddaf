#include "store/StoreCopy.h"

#include "store/StoreFiles.h"
#include "store/StoreImpl.h"
#include "support/Files.h"

#include <sqlite3.h>

namespace vxo {

namespace fs = std::filesystem;

namespace {

void removeWithLog(const fs::path& dat) {
    std::error_code ec;
    fs::remove(dat, ec);
    fs::remove(fs::path(dat.string() + "-wal"), ec);
    fs::remove(fs::path(dat.string() + "-shm"), ec);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// One attached database of the store's connection into a fresh file.
int backupInto(sqlite3* source, std::string_view schema, const fs::path& file) {
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
        const std::string name(schema);
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, name.c_str());
        if (!b) {
            rc = sqlite3_errcode(dest);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int finish = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? finish : rc;
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dest, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // Closing the only connection folds the log into the file and removes it.
    const int closed = sqlite3_close(dest);
    return rc == SQLITE_OK ? closed : rc;
}

} // namespace

namespace {

int copyLocked(EffectStore& store, const fs::path& folder, const std::string& baseName) {
    EffectStore::Impl& s = store.impl();
    if (!s.db)
        return kStoreNotOpen;
    for (const RecordType& type : recordTypes()) {
        const fs::path dat = storeDataFile(folder, baseName, type);
        if (sameFile(dat, s.dataFile(type)))
            continue;
        const fs::path fresh = dat.string() + ".copying";
        removeWithLog(fresh);
        if (backupInto(s.db, type.schema, fresh) != SQLITE_OK) {
            removeWithLog(fresh);
            return kStoreIoError;
        }
        // A log left beside an earlier file of that name must not be replayed onto the copy.
        removeWithLog(dat);
        std::error_code ec;
        fs::rename(fresh, dat, ec);
        AtomicFile stamp(storeIndexFile(folder, baseName, type));
        if (ec || !stamp.open() || !stamp.write(indexStamp(type) + "\n") || !stamp.commit()) {
            removeWithLog(fresh);
            return kStoreIoError;
        }
    }
    return kStoreOk;
}

} // namespace

int copyStoreFiles(EffectStore& store, const fs::path& folder, const std::string& baseName) {
    // Writers wait until the copy is whole.
    return store.exclusive([&] { return copyLocked(store, folder, baseName); });
}

} // namespace vxo
