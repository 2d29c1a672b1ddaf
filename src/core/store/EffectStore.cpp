#include "store/EffectStore.h"
#include "store/LongestEffect.h"

#include "store/CrashMarker.h"
#include "store/StoreImpl.h"
#include "store/StoreMessages.h"
#include "support/Bytes.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace vxo {

// ---- keys -------------------------------------------------------------------------------

SqlKey sqlKeyOfKeyBytes(const RecordType& type, std::span<const std::uint8_t> keyBytes) {
    SqlKey k;
    if (type.keyKind == KeyKind::FoldedText) {
        k.isWord = true;
        k.word = foldWordKey(keyBytes.first(std::min(keyBytes.size(), type.keyWidth)));
    } else {
        k.number = toSqlKey(loadLE<std::uint64_t>(keyBytes.data()));
    }
    return k;
}

void bindKey(sqlite3_stmt* stmt, int index, const SqlKey& key) {
    if (key.isWord)
        sqlite3_bind_blob(stmt, index, key.word.data(), static_cast<int>(key.word.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_int64(stmt, index, key.number);
}

SqlKey columnKey(sqlite3_stmt* stmt, int column, const RecordType& type) {
    SqlKey k;
    if (type.keyKind == KeyKind::FoldedText) {
        k.isWord = true;
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        k.word.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    } else {
        k.number = sqlite3_column_int64(stmt, column);
    }
    return k;
}

std::string createTableSql(const RecordType& type) {
    std::string sql = "CREATE TABLE ";
    sql += type.name;
    if (type.keyKind == KeyKind::FoldedText)
        sql += "(k BLOB PRIMARY KEY NOT NULL, rec BLOB NOT NULL) WITHOUT ROWID";
    else
        sql += "(k INTEGER PRIMARY KEY, rec BLOB NOT NULL)";
    return sql;
}

std::string indexStamp(const RecordType& type) {
    std::string s = "VXO store index 1 ";
    s += type.name;
    return s;
}

// ---- Impl -------------------------------------------------------------------------------

namespace {

std::string opSql(const RecordType& t, StoreOp op) {
    const std::string table = std::string(t.schema) + "." + std::string(t.name);
    switch (op) {
    case StoreOp::Insert:
        return "INSERT INTO " + table + "(k, rec) VALUES(?1, ?2)";
    case StoreOp::Update:
        return "UPDATE " + table + " SET rec = ?2 WHERE k = ?1";
    case StoreOp::UpdateWithKey:
        return "UPDATE " + table + " SET k = ?3, rec = ?2 WHERE k = ?1";
    case StoreOp::Delete:
        return "DELETE FROM " + table + " WHERE k = ?1";
    case StoreOp::Find:
        return "SELECT rec FROM " + table + " WHERE k = ?1";
    case StoreOp::First:
        return "SELECT k, rec FROM " + table + " ORDER BY k LIMIT 1";
    case StoreOp::Next:
        return "SELECT k, rec FROM " + table + " WHERE k > ?1 ORDER BY k LIMIT 1";
    case StoreOp::Count:
        return "SELECT count(*) FROM " + table;
    case StoreOp::DeleteAll:
        return "DELETE FROM " + table;
    case StoreOp::PageFirst:
        return "SELECT k, rec FROM " + table + " ORDER BY k LIMIT ?2";
    case StoreOp::PageNext:
        return "SELECT k, rec FROM " + table + " WHERE k > ?1 ORDER BY k LIMIT ?2";
    case StoreOp::From:
        return "SELECT k, rec FROM " + table + " WHERE k >= ?1 ORDER BY k";
    }
    return {};
}

} // namespace

sqlite3_stmt* EffectStore::Impl::stmt(const RecordType& type, StoreOp op) {
    auto& slot = stmts[static_cast<std::size_t>(type.kind)][static_cast<std::size_t>(op)];
    if (!slot) {
        const std::string sql = opSql(type, op);
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
            noteFailure(sqlite3_errcode(db));
            slot = nullptr;
        }
    }
    return slot;
}

void EffectStore::Impl::finalizeAll() {
    for (auto& row : stmts)
        for (auto*& s : row) {
            sqlite3_finalize(s);
            s = nullptr;
        }
}

std::filesystem::path EffectStore::Impl::dataFile(const RecordType& type) const {
    return folder / (baseName + "_" + std::string(type.name) + std::string(kDataSuffix));
}

std::filesystem::path EffectStore::Impl::indexFile(const RecordType& type) const {
    return folder / (baseName + "_" + std::string(type.name) + std::string(kIndexSuffix));
}

void EffectStore::Impl::ensureCrashMarker() {
    if (!markerMade)
        markerMade = createCrashMarker(folder);
}

void EffectStore::Impl::noteFailure(int rc) {
    lastFailure.primary = rc & 0xff;
    lastFailure.extended = db ? sqlite3_extended_errcode(db) : rc;
    lastFailure.systemCode = db ? sqlite3_system_errno(db) : 0;
    lastFailure.text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

bool EffectStore::Impl::isDuplicate(int rc) {
    return rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT;
}

bool EffectStore::Impl::isCorrupt(int rc) {
    const int p = rc & 0xff;
    return p == SQLITE_CORRUPT || p == SQLITE_NOTADB;
}

int EffectStore::Impl::writeFailed(const RecordType& type, StoreOp op, int rc) {
    noteFailure(rc);
    const bool add = op == StoreOp::Insert;
    std::string_view box = storemsg::kDeleteErrorBox;
    if (add || op == StoreOp::Update || op == StoreOp::UpdateWithKey) {
        // Adds and rewrites tell the details before the box.
        const std::string name(type.name);
        prompts.message(formatMessage(
            add ? storemsg::kAddError : storemsg::kRewriteError, lastFailure.primary, lastFailure.extended,
            name.c_str(), dataFileNumber(type), lastFailure.systemCode, lastFailure.text.c_str()));
        box = add ? storemsg::kAddErrorBox : storemsg::kRewriteErrorBox;
    }
    showNonFatalError(prompts, box, type.name, lastFailure.primary, lastFailure.extended);
    return kStoreIoError;
}

void EffectStore::Impl::reportInterference(const RecordType& type, std::string_view diagnosis) {
    const LocalTime t = clock->now();
    if (std::ofstream out(folder / "Error160Data.txt", std::ios::app); out) {
        char date[64];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day, t.year % 100,
                      t.hour, t.minute, t.second);
        out << date << "\n"
            << type.name << " - " << diagnosis << " - SQLite " << lastFailure.extended << " "
            << lastFailure.text << "\n";
    }
    if (++interferenceCount >= 3)
        prompts.fatal(storemsg::kIndexInterference);
    else
        prompts.message(storemsg::kIndexInterference, kErrorTitle);
}

bool EffectStore::Impl::exec(const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        noteFailure(rc);
    return rc == SQLITE_OK;
}

// ---- EffectStore ------------------------------------------------------------------------

EffectStore::EffectStore(UserPrompts& prompts) : m_impl(std::make_unique<Impl>(prompts)) {}

EffectStore::~EffectStore() {
    close();
}

bool EffectStore::isOpen() const {
    std::lock_guard lock(m_lock);
    return m_impl->isOpen();
}

void EffectStore::setClock(const Clock& clock) {
    std::lock_guard lock(m_lock);
    m_impl->clock = &clock;
}

void EffectStore::close() {
    std::lock_guard lock(m_lock);
    Impl& s = *m_impl;
    if (!s.db)
        return;
    if (s.batchDepth > 0)
        s.exec("ROLLBACK");
    s.batchDepth = 0;
    s.finalizeAll();
    sqlite3_close_v2(s.db);
    s.db = nullptr;
    removeCrashMarker(s.folder, s.prompts);
    s.markerMade = false;
}

namespace {
const RecordType& effectType() {
    return recordType(RecordKind::Effect);
}
// E_Length in the record's bytes, little-endian.
constexpr std::size_t kEffectLengthOffset = 76;
} // namespace

std::uint32_t longestEffectSeen(EffectStore& store) {
    return store.impl().longestEffect.load(std::memory_order_relaxed);
}

int EffectStore::readEffect(GuidKey key, EffectData& out) {
    std::lock_guard lock(m_lock);
    Impl& s = *m_impl;
    if (!s.db)
        return kStoreNotOpen;
    sqlite3_stmt* st = s.stmt(effectType(), StoreOp::Find);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    sqlite3_bind_int64(st, 1, toSqlKey(key));
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return kStoreNotFound;
    if (rc == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(st, 0);
        if (blob && sqlite3_column_bytes(st, 0) == static_cast<int>(EffectData::kSize)) {
            out = EffectData::fromBytes(std::span<const std::uint8_t, EffectData::kSize>(
                static_cast<const std::uint8_t*>(blob), EffectData::kSize));
            s.noteEffectLength(out.E_Length);
            return kStoreOk;
        }
        s.lastFailure = {SQLITE_CORRUPT, SQLITE_CORRUPT, 0, "record of the wrong length"};
        return kStoreIoError;
    }
    s.noteFailure(rc);
    if (Impl::isCorrupt(rc))
        s.reportInterference(effectType(), "read equal " + std::to_string(key));
    return kStoreIoError;
}

std::optional<EffectData> EffectStore::readEffect(GuidKey key) {
    EffectData e;
    if (readEffect(key, e) == kStoreOk)
        return e;
    return std::nullopt;
}

StoreResult<EffectData> EffectStore::effect(GuidKey key) {
    EffectData e;
    if (const int rc = readEffect(key, e); rc != kStoreOk)
        return std::unexpected(static_cast<StoreError>(rc));
    return e;
}

namespace {

// One add, rewrite or delete of an EFFECT record; add and rewrite bind the record too.
int writeEffect(EffectStore::Impl& s, StoreOp op, GuidKey key, const EffectData* record) {
    if (!s.db)
        return kStoreNotOpen;
    s.ensureCrashMarker();
    sqlite3_stmt* st = s.stmt(effectType(), op);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    sqlite3_bind_int64(st, 1, toSqlKey(key));
    EffectData::Bytes bytes{};
    if (record) {
        s.noteEffectLength(record->E_Length);
        bytes = record->toBytes();
        sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return op == StoreOp::Insert || sqlite3_changes(s.db) != 0 ? kStoreOk : kStoreNotFound;
    if (op == StoreOp::Insert && EffectStore::Impl::isDuplicate(rc))
        return kStoreDuplicate;
    return s.writeFailed(effectType(), op, rc);
}

} // namespace

int EffectStore::addEffect(const EffectData& effect) {
    std::lock_guard lock(m_lock);
    if (m_impl->writeObserver)
        m_impl->writeObserver(effect.E_Guid);
    return writeEffect(*m_impl, StoreOp::Insert, effect.E_Guid, &effect);
}

int EffectStore::rewriteEffect(const EffectData& effect) {
    std::lock_guard lock(m_lock);
    if (m_impl->writeObserver)
        m_impl->writeObserver(effect.E_Guid);
    return writeEffect(*m_impl, StoreOp::Update, effect.E_Guid, &effect);
}

int EffectStore::deleteEffect(GuidKey key) {
    std::lock_guard lock(m_lock);
    if (m_impl->writeObserver)
        m_impl->writeObserver(key);
    return writeEffect(*m_impl, StoreOp::Delete, key, nullptr);
}

int EffectStore::deleteAllEffects() {
    return deleteAllRecords(RecordKind::Effect);
}

int EffectStore::deleteAllRecords(RecordKind kind) {
    std::lock_guard lock(m_lock);
    Impl& s = *m_impl;
    if (!s.db)
        return kStoreNotOpen;
    s.ensureCrashMarker();
    const RecordType& type = recordType(kind);
    sqlite3_stmt* st = s.stmt(type, StoreOp::DeleteAll);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return kStoreOk;
    return s.writeFailed(type, StoreOp::DeleteAll, rc);
}

std::uint64_t EffectStore::effectCount() {
    return recordCount(RecordKind::Effect);
}

std::uint64_t EffectStore::recordCount(RecordKind kind) {
    std::lock_guard lock(m_lock);
    Impl& s = *m_impl;
    if (!s.db)
        return 0;
    sqlite3_stmt* st = s.stmt(recordType(kind), StoreOp::Count);
    if (!st)
        return 0;
    StmtScope scope(st);
    if (sqlite3_step(st) != SQLITE_ROW)
        return 0;
    return static_cast<std::uint64_t>(sqlite3_column_int64(st, 0));
}

void EffectStore::forEachEffect(const std::function<bool(const EffectData&)>& f) {
    constexpr int kPage = 256;
    std::vector<EffectData> page;
    std::optional<std::int64_t> after;
    for (;;) {
        page.clear();
        {
            std::lock_guard lock(m_lock);
            Impl& s = *m_impl;
            if (!s.db)
                return;
            sqlite3_stmt* st = s.stmt(effectType(), after ? StoreOp::PageNext : StoreOp::PageFirst);
            if (!st)
                return;
            StmtScope scope(st);
            if (after)
                sqlite3_bind_int64(st, 1, *after);
            sqlite3_bind_int(st, 2, kPage);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                after = sqlite3_column_int64(st, 0);
                const void* blob = sqlite3_column_blob(st, 1);
                if (blob && sqlite3_column_bytes(st, 1) == static_cast<int>(EffectData::kSize))
                    page.push_back(EffectData::fromBytes(std::span<const std::uint8_t, EffectData::kSize>(
                        static_cast<const std::uint8_t*>(blob), EffectData::kSize)));
            }
            if (rc != SQLITE_DONE) {
                s.noteFailure(rc);
                if (Impl::isCorrupt(rc))
                    s.reportInterference(effectType(), "next in key order");
                return;
            }
        }
        // Callbacks run with no statement active, so they may read and write the store.
        for (const auto& e : page) {
            m_impl->noteEffectLength(e.E_Length);
            if (!f(e))
                return;
        }
        if (page.size() < static_cast<std::size_t>(kPage))
            return;
    }
}

void EffectStore::setWriteObserver(std::function<void(GuidKey)> observer) {
    std::lock_guard lock(m_lock);
    m_impl->writeObserver = std::move(observer);
}

int EffectStore::addNewEffect(EffectData& effect, KeyGenerator& keys) {
    std::lock_guard lock(m_lock);
    int rc = addEffect(effect);
    // Keys only grow, so a few fresh keys always get past any that were taken.
    for (int tries = 0; rc == kStoreDuplicate && tries < 1000; ++tries) {
        effect.E_Guid = keys.next();
        rc = addEffect(effect);
    }
    return rc;
}

void EffectStore::sortByKey(std::vector<WantedKey>& wanted) {
    const auto byKey = [](const WantedKey& a, const WantedKey& b) { return a.key < b.key; };
    if (!std::is_sorted(wanted.begin(), wanted.end(), byKey))
        std::sort(wanted.begin(), wanted.end(), byKey);
}

int EffectStore::readEffectsInOrder(std::span<const WantedKey> keys, const FoundRecord& found) {
    // Unsorted keys would make present records look absent.
    if (!std::is_sorted(keys.begin(), keys.end(),
                        [](const WantedKey& a, const WantedKey& b) { return a.key < b.key; }))
        return kStoreIoError;
    ReadScope scope(*this);
    Impl& s = *m_impl;
    if (!s.db)
        return kStoreNotOpen;
    sqlite3_stmt* st = s.stmt(effectType(), StoreOp::From);
    if (!st)
        return kStoreIoError;
    StmtScope reset(st);
    // Past this many records between two wanted keys, seeking is cheaper than stepping.
    constexpr int kStepsBeforeSeek = 16;
    const std::size_t n = keys.size();
    std::size_t i = 0;
    while (i < n) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, toSqlKey(keys[i].key));
        for (int passed = 0; i < n && passed <= kStepsBeforeSeek;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) {
                for (; i < n; ++i)
                    found(i, nullptr);
                return kStoreOk;
            }
            if (rc != SQLITE_ROW) {
                s.noteFailure(rc);
                if (Impl::isCorrupt(rc))
                    s.reportInterference(effectType(), "next in key order");
                return kStoreIoError;
            }
            const GuidKey k = fromSqlKey(sqlite3_column_int64(st, 0));
            // Inside one transaction, a wanted key the walk has gone past is not in the table.
            for (; i < n && keys[i].key < k; ++i)
                found(i, nullptr);
            if (i < n && keys[i].key == k) {
                const auto* rec = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
                const bool whole = rec && sqlite3_column_bytes(st, 1) == static_cast<int>(EffectData::kSize);
                if (whole)
                    s.noteEffectLength(loadLE<std::uint16_t>(rec + kEffectLengthOffset));
                for (; i < n && keys[i].key == k; ++i)
                    if (whole)
                        found(i, rec);
                passed = 0;
            } else {
                ++passed;
            }
        }
    }
    return kStoreOk;
}

// ---- ReadScope --------------------------------------------------------------------------

EffectStore::ReadScope::ReadScope(EffectStore& store) : m_store(store) {
    store.m_lock.lock();
    EffectStore::Impl& s = *store.m_impl;
    if (s.db && sqlite3_get_autocommit(s.db) != 0)
        m_began = s.exec("BEGIN DEFERRED");
}

EffectStore::ReadScope::~ReadScope() {
    EffectStore::Impl& s = *m_store.m_impl;
    // A failed commit inside (a Batch that rolled back) may have ended the transaction already.
    if (m_began && s.db && sqlite3_get_autocommit(s.db) == 0 && !s.exec("COMMIT"))
        s.exec("ROLLBACK");
    m_store.m_lock.unlock();
}

// ---- Batch ------------------------------------------------------------------------------

EffectStore::Batch::Batch(EffectStore& store) : m_store(store) {
    store.m_lock.lock();
    EffectStore::Impl& s = *store.m_impl;
    if (s.db && s.exec("SAVEPOINT batch")) {
        ++s.batchDepth;
        m_changesBefore = sqlite3_total_changes64(s.db);
    } else {
        m_done = true;
    }
}

EffectStore::Batch::~Batch() {
    EffectStore::Impl& s = *m_store.m_impl;
    if (!m_done && s.db && s.batchDepth > 0) {
        s.exec("ROLLBACK TO batch");
        s.exec("RELEASE batch");
        --s.batchDepth;
    }
    m_store.m_lock.unlock();
}

bool EffectStore::Batch::commit() {
    EffectStore::Impl& s = *m_store.m_impl;
    if (m_done || !s.db || s.batchDepth == 0)
        return false;
    m_done = true;
    --s.batchDepth;
    if (s.exec("RELEASE batch")) {
        // After a big batch (an import, a whole sequence) the log holds every page it wrote;
        // emptying it now spares the reads that follow a lookup in the log for each page.
        // Never waits: with another reader on the files the log simply stays.
        constexpr std::int64_t kBigBatch = 10'000;
        if (s.batchDepth == 0 && sqlite3_get_autocommit(s.db) != 0 &&
            sqlite3_total_changes64(s.db) - m_changesBefore >= kBigBatch) {
            sqlite3_busy_timeout(s.db, 0);
            sqlite3_wal_checkpoint_v2(s.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
        }
        return true;
    }
    // A failed commit leaves the transaction open: undo it so the store stays as it was.
    s.exec("ROLLBACK");
    s.batchDepth = 0;
    return false;
}

} // namespace vxo
