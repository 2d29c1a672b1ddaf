#include "store/StoreFiles.h"

#include "store/StoreImpl.h"
#include "support/Progress.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sqlite3.h>
#include <vector>

namespace vxo {

namespace fs = std::filesystem;

namespace {

// Owns a connection used by the file procedures (never the store's own).
class Connection {
public:
    int open(const fs::path& file, int flags) {
        const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_extended_result_codes(m_db, 1);
        return rc;
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    sqlite3* get() const { return m_db; }
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

// 0 when the table exists as we create it; else the SQLite result or SQLITE_CORRUPT.
int checkSchema(sqlite3* db, const RecordType& type) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1", -1,
                                &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_bind_text(st, 1, type.name.data(), static_cast<int>(type.name.size()), SQLITE_STATIC);
    rc = sqlite3_step(st);
    int result = SQLITE_CORRUPT;
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st, 0);
        if (text && createTableSql(type) == reinterpret_cast<const char*>(text))
            result = SQLITE_OK;
    } else if (rc != SQLITE_DONE) {
        result = rc;
    }
    sqlite3_finalize(st);
    return result;
}

bool stampMatches(const RecordType& type, const fs::path& idx) {
    std::ifstream in(idx);
    std::string line;
    return in && std::getline(in, line) && line == indexStamp(type);
}

bool writeStamp(const RecordType& type, const fs::path& idx) {
    std::ofstream out(idx, std::ios::trunc);
    out << indexStamp(type) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

void removeWithSidecars(const fs::path& dat) {
    std::error_code ec;
    fs::remove(dat, ec);
    fs::remove(fs::path(dat.string() + "-wal"), ec);
    fs::remove(fs::path(dat.string() + "-shm"), ec);
}

constexpr std::uint64_t kPageBytes = 4096;

std::uint64_t sizeOf(const fs::path& file) {
    std::error_code ec;
    const auto n = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

fs::path walOf(const fs::path& dat) {
    return dat.string() + "-wal";
}

// Reads the file and its log through once: the disk work then shows as progress, and the
// check that follows (which SQLite cannot report while it walks the tree) finds the pages in
// the system's cache.
void readAhead(const fs::path& dat, FileWork& work) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buf(kChunk);
    std::uint64_t read = 0;
    for (const fs::path& file : {dat, walOf(dat)}) {
        std::ifstream in(file, std::ios::binary);
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            read += static_cast<std::uint64_t>(in.gcount());
            work.reach(read / kPageBytes);
        }
    }
}

bool isCorruptCode(int rc) {
    const int p = rc & 0xff;
    return p == SQLITE_CORRUPT || p == SQLITE_NOTADB;
}

// Reads what can still be read: forward in key order until the first failure, then backward
// from the top down to the last good key. Only records of the right length whose key column
// matches their key bytes are kept.
void salvage(sqlite3* db, const RecordType& type,
             std::vector<std::pair<SqlKey, std::vector<std::uint8_t>>>& out) {
    const std::string table(type.name);
    auto walk = [&](const std::string& sql, auto&& stop) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* rec = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
            SqlKey k = columnKey(st, 0, type);
            if (stop(k))
                break;
            if (!rec || n != type.length)
                continue;
            const SqlKey own = sqlKeyOfKeyBytes(type, std::span(rec + type.keyOffset, type.keyWidth));
            if (own.isWord != k.isWord || own.number != k.number || own.word != k.word)
                continue;
            out.emplace_back(std::move(k), std::vector<std::uint8_t>(rec, rec + n));
        }
        sqlite3_finalize(st);
    };
    auto less = [](const SqlKey& a, const SqlKey& b) {
        return a.isWord ? a.word < b.word : a.number < b.number;
    };
    walk("SELECT k, rec FROM " + table + " ORDER BY k", [](const SqlKey&) { return false; });
    const std::size_t forward = out.size();
    const std::optional<SqlKey> lastGood = forward ? std::optional(out.back().first) : std::nullopt;
    walk("SELECT k, rec FROM " + table + " ORDER BY k DESC",
         [&](const SqlKey& k) { return lastGood && !less(*lastGood, k); });
}

} // namespace

FileWork::FileWork(Progress& progress, std::string_view title, const fs::path& dat)
    : m_progress(progress), m_pages((sizeOf(dat) + sizeOf(walOf(dat))) / kPageBytes + 1) {
    m_progress.begin(title, m_pages * kPasses);
}

FileWork::~FileWork() {
    m_progress.end();
}

void FileWork::reach(std::uint64_t done) {
    done = std::min(done, m_pages * kPasses);
    if (done <= m_done)
        return;
    m_done = done;
    m_progress.step(m_done);
}

namespace {
// SQLite calls back after this many of its instructions: often enough for a smooth window,
// seldom enough to cost nothing.
constexpr int kInstructionsPerTick = 10000;

std::uint64_t cacheMisses(sqlite3* db) {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return static_cast<std::uint64_t>(std::max(current, 0));
}
} // namespace

FileWork::Watch::Watch(FileWork& work, sqlite3* db)
    : m_work(work), m_db(db), m_start(work.done()), m_missesBefore(cacheMisses(db)) {
    sqlite3_progress_handler(m_db, kInstructionsPerTick, &Watch::tick, this);
}

FileWork::Watch::~Watch() {
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int FileWork::Watch::tick(void* self) {
    auto* w = static_cast<Watch*>(self);
    w->m_work.reach(w->m_start + cacheMisses(w->m_db) - w->m_missesBefore);
    return 0;
}

fs::path storeDataFile(const fs::path& folder, const std::string& baseName, const RecordType& type) {
    return folder / (baseName + "_" + std::string(type.name) + std::string(kDataSuffix));
}

fs::path storeIndexFile(const fs::path& folder, const std::string& baseName, const RecordType& type) {
    return folder / (baseName + "_" + std::string(type.name) + std::string(kIndexSuffix));
}

FileProbe probeStoreFile(const RecordType& type, const fs::path& dat, const fs::path& idx) {
    std::error_code ec;
    if (!fs::exists(dat, ec))
        return {FileState::Missing, SQLITE_CANTOPEN};
    Connection c;
    int rc = c.open(dat, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK)
        return {isCorruptCode(rc) ? FileState::NeedsRebuild : FileState::OpenError, rc};
    rc = checkSchema(c.get(), type);
    if (rc != SQLITE_OK)
        return {isCorruptCode(rc) ? FileState::NeedsRebuild : FileState::OpenError, rc};
    if (!stampMatches(type, idx))
        return {FileState::NeedsRebuild, SQLITE_NOTFOUND};
    return {};
}

int createStoreFile(const RecordType& type, const fs::path& dat, const fs::path& idx) {
    removeWithSidecars(dat); // a write-ahead log without its database must not be replayed
    Connection c;
    int rc = c.open(dat, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc == SQLITE_OK)
        rc = c.exec("PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK)
        rc = c.exec(createTableSql(type).c_str());
    if (rc == SQLITE_OK && !writeStamp(type, idx))
        rc = SQLITE_IOERR;
    return rc;
}

bool checkStoreFile(const RecordType& type, const fs::path& dat, FileWork& work) {
    readAhead(dat, work);
    Connection c;
    if (c.open(dat, SQLITE_OPEN_READWRITE) != SQLITE_OK || checkSchema(c.get(), type) != SQLITE_OK)
        return false;
    const FileWork::Watch watch(work, c.get());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.get(), "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return false;
    bool ok = false;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st, 0);
        ok = text && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
    }
    sqlite3_finalize(st);
    return ok;
}

RebuildResult rebuildStoreFile(const RecordType& type, const fs::path& dat, const fs::path& idx,
                               FileWork& work) {
    RebuildResult r;
    if (checkStoreFile(type, dat, work)) {
        Connection c;
        r.code = c.open(dat, SQLITE_OPEN_READWRITE);
        if (r.code == SQLITE_OK)
            r.code = c.exec("REINDEX");
        if (r.code == SQLITE_OK && !writeStamp(type, idx)) {
            r.code = SQLITE_IOERR;
            r.systemCode = errno;
        }
        return r;
    }

    // Damaged: copy what is readable into a fresh file, set the damaged one aside, swap.
    r.recovered = true;
    work.reachPass(3); // the check's share, however far it got
    std::vector<std::pair<SqlKey, std::vector<std::uint8_t>>> rows;
    {
        Connection old;
        if (old.open(dat, SQLITE_OPEN_READONLY) == SQLITE_OK) {
            const FileWork::Watch watch(work, old.get());
            salvage(old.get(), type, rows);
        }
    }
    work.reachPass(4);
    const std::uint64_t copyFrom = work.done();
    const fs::path fresh = dat.string() + ".rebuild";
    removeWithSidecars(fresh);
    {
        Connection c;
        r.code = c.open(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (r.code == SQLITE_OK)
            r.code = c.exec(createTableSql(type).c_str());
        if (r.code == SQLITE_OK)
            r.code = c.exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        const std::string sql = "INSERT OR IGNORE INTO " + std::string(type.name) + "(k, rec) VALUES(?1, ?2)";
        if (r.code == SQLITE_OK)
            r.code = sqlite3_prepare_v2(c.get(), sql.c_str(), -1, &st, nullptr);
        for (std::size_t i = 0; r.code == SQLITE_OK && i < rows.size(); ++i) {
            bindKey(st, 1, rows[i].first);
            sqlite3_bind_blob(st, 2, rows[i].second.data(), static_cast<int>(rows[i].second.size()),
                              SQLITE_STATIC);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                r.code = rc;
            else
                r.records += static_cast<std::uint64_t>(sqlite3_changes(c.get()));
            work.reach(copyFrom + (i + 1) * work.pages() / rows.size());
        }
        sqlite3_finalize(st);
        if (r.code == SQLITE_OK)
            r.code = c.exec("COMMIT");
        if (r.code == SQLITE_OK)
            r.code = c.exec("PRAGMA journal_mode = WAL");
    }
    if (r.code != SQLITE_OK) {
        removeWithSidecars(fresh);
        return r;
    }
    r.keptAs = dat.string() + ".damaged";
    std::error_code ec;
    removeWithSidecars(r.keptAs);
    fs::rename(dat, r.keptAs, ec);
    if (!ec) {
        for (const char* side : {"-wal", "-shm"}) {
            std::error_code ignored;
            fs::rename(dat.string() + side, r.keptAs.string() + side, ignored);
        }
        fs::rename(fresh, dat, ec);
    }
    if (ec) {
        r.code = SQLITE_IOERR;
        r.systemCode = ec.value();
        return r;
    }
    if (!writeStamp(type, idx)) {
        r.code = SQLITE_IOERR;
        r.systemCode = errno;
    }
    return r;
}

} // namespace vxo
