#include "store/CrashMarker.h"
#include "store/EffectStore.h"
#include "store/StoreFiles.h"
#include "store/StoreImpl.h"
#include "store/StoreMessages.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <array>
#include <optional>

namespace vxo {

namespace fs = std::filesystem;

namespace {

std::string typeName(const RecordType& t) {
    return std::string(t.name);
}

// Opens the main connection on the EFFECT file and attaches the other two, so one
// transaction covers all three.
int connect(EffectStore::Impl& s) {
    int rc = sqlite3_open_v2(s.dataFile(recordType(RecordKind::Effect)).c_str(), &s.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    for (const RecordType& t : recordTypes()) {
        if (t.schema == "main")
            continue;
        const std::string sql = "ATTACH DATABASE ?1 AS " + std::string(t.schema);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const std::string file = s.dataFile(t).string();
            sqlite3_bind_text(st, 1, file.c_str(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return rc;
    }
    for (const RecordType& t : recordTypes()) {
        const std::string schema(t.schema);
        // Single edits are durable when they return: each commit syncs the log. Reads go
        // through the page cache, never a memory map: a file truncated by another program
        // while mapped would end the process instead of failing the read.
        for (const std::string pragma : {"journal_mode = WAL", "synchronous = FULL", "cache_size = -16384"})
            if (!s.exec(("PRAGMA " + schema + "." + pragma).c_str()))
                return s.lastFailure.extended;
    }
    return SQLITE_OK;
}

// Rebuilds one record file with the progress window up (told first when tell is set). A
// failure is told after the window has closed; it ends the program (nullopt).
std::optional<RebuildResult> rebuildShown(EffectStore::Impl& s, const RecordType& t, Progress& progress,
                                          const std::string& title, bool tell) {
    RebuildResult r;
    {
        FileWork work(progress, title, s.dataFile(t));
        if (tell)
            s.prompts.message(title);
        r = rebuildStoreFile(t, s.dataFile(t), s.indexFile(t), work);
    }
    if (r.code == SQLITE_OK)
        return r;
    s.prompts.fatal(formatMessage(storemsg::kRebuildFailed, typeName(t).c_str(),
                                  static_cast<unsigned>(r.code), static_cast<unsigned>(r.systemCode)));
    return std::nullopt;
}

} // namespace

bool EffectStore::open(const fs::path& folder, const std::string& baseName, bool forceRebuild) {
    NoProgress none;
    return open(folder, baseName, none, forceRebuild);
}

bool EffectStore::open(const fs::path& folder, const std::string& baseName, Progress& progress,
                       bool forceRebuild) {
    std::lock_guard lock(m_lock);
    Impl& s = *m_impl;
    if (s.db)
        return true;
    s.folder = folder;
    s.baseName = baseName;
    s.interferenceCount = 0;

    for (const RecordType& t : recordTypes())
        if (const std::size_t actual = layoutLength(t); actual != t.length)
            s.prompts.message(formatMessage(storemsg::kStructMismatch, typeName(t).c_str(),
                                            static_cast<int>(t.length), static_cast<int>(actual)));

    if (sqlite3_initialize() != SQLITE_OK) {
        s.prompts.fatal(storemsg::kOpenLibraryError);
        return false;
    }

    if (forceRebuild)
        for (const RecordType& t : recordTypes()) {
            std::error_code ec;
            fs::remove(s.indexFile(t), ec);
        }

    const bool crashed = crashMarkerExists(folder);
    std::array<bool, kRecordKinds> rebuilt{};

restart:
    for (const RecordType& t : recordTypes()) {
        const fs::path dat = s.dataFile(t);
        const fs::path idx = s.indexFile(t);
        FileProbe probe = probeStoreFile(t, dat, idx);
        for (int tries = 0; probe.state == FileState::Missing; ++tries) {
            const int rc = createStoreFile(t, dat, idx);
            if (rc != SQLITE_OK || tries > 2) {
                s.prompts.fatal(formatMessage(storemsg::kCreateError, rc, typeName(t).c_str()));
                return false;
            }
            probe = probeStoreFile(t, dat, idx);
        }
        if (probe.state == FileState::NeedsRebuild) {
            const std::size_t i = static_cast<std::size_t>(t.kind);
            if (rebuilt[i]) {
                s.prompts.fatal(formatMessage(storemsg::kRebuiltAlready, probe.code, typeName(t).c_str()));
                return false;
            }
            if (!rebuildShown(s, t, progress, formatMessage(storemsg::kRequiresRebuild, typeName(t).c_str()),
                              true))
                return false;
            rebuilt[i] = true;
            goto restart;
        }
        if (probe.state == FileState::OpenError) {
            s.prompts.fatal(formatMessage(storemsg::kOpenError, probe.code, typeName(t).c_str(),
                                          Impl::dataFileNumber(t), probe.code & 0xff));
            return false;
        }
    }

    if (crashed) {
        // The last process wrote and never closed: check every file fully and repair. The
        // rebuild checks first and only reindexes a sound file.
        std::string told(storemsg::kCrashCheckedSound);
        for (const RecordType& t : recordTypes()) {
            if (rebuilt[static_cast<std::size_t>(t.kind)])
                continue;
            const auto r = rebuildShown(s, t, progress,
                                        formatMessage(storemsg::kCrashChecking, typeName(t).c_str()), false);
            if (!r)
                return false;
            if (r->recovered)
                told = formatMessage(storemsg::kCrashRepaired, typeName(t).c_str(),
                                     static_cast<unsigned>(r->records), r->keptAs.filename().c_str());
        }
        s.prompts.message(told);
        removeCrashMarker(folder, s.prompts);
    }

    if (const int rc = connect(s); rc != SQLITE_OK) {
        const RecordType& t = recordType(RecordKind::Effect);
        s.finalizeAll();
        sqlite3_close_v2(s.db);
        s.db = nullptr;
        s.prompts.fatal(
            formatMessage(storemsg::kOpenError, rc, typeName(t).c_str(), Impl::dataFileNumber(t), rc & 0xff));
        return false;
    }
    s.markerMade = false;
    return true;
}

} // namespace vxo
