#pragma once

// The SQLite side of the store, shared by the store, the record handle and the file procedures.

#include "store/EffectStore.h"
#include "store/RecordTypes.h"
#include "support/Clock.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <sqlite3.h>
#include <string>

namespace vxo {

// How long a store call waits for another program holding the files before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

class UserPrompts;

// Corruption met while reading: the reaction the record layer calls index interference.
inline constexpr int kStoreIndexInterference = 160;

// A key as the table holds it: a flipped integer or a folded word.
struct SqlKey {
    bool isWord = false;
    std::int64_t number = 0;
    std::string word;
};

// The key of the record bytes (at the key field), or of a key buffer as wide as the key.
SqlKey sqlKeyOfKeyBytes(const RecordType& type, std::span<const std::uint8_t> keyBytes);
void bindKey(sqlite3_stmt* stmt, int index, const SqlKey& key);
SqlKey columnKey(sqlite3_stmt* stmt, int column, const RecordType& type);

enum class StoreOp : std::uint8_t {
    Insert,
    Update,
    UpdateWithKey,
    Delete,
    Find,
    First,
    Next,
    Count,
    DeleteAll,
    PageFirst,
    PageNext,
    From, // every record at or after a key, in key order
};
inline constexpr std::size_t kStoreOps = 12;

// Resets a statement when the scope ends, so no statement stays active between calls.
class StmtScope {
public:
    explicit StmtScope(sqlite3_stmt* s) : m_s(s) {}
    ~StmtScope() {
        if (m_s)
            sqlite3_reset(m_s);
    }
    StmtScope(const StmtScope&) = delete;
    StmtScope& operator=(const StmtScope&) = delete;

private:
    sqlite3_stmt* m_s;
};

// What the last failed SQLite call said, for the error texts.
struct StoreFailure {
    int primary = 0;
    int extended = 0;
    int systemCode = 0;
    std::string text;
};

struct EffectStore::Impl {
    explicit Impl(UserPrompts& p) : prompts(p) {}

    UserPrompts& prompts;
    SystemClock systemClock;
    const Clock* clock = &systemClock;

    sqlite3* db = nullptr;
    std::filesystem::path folder;
    std::string baseName;
    std::array<std::array<sqlite3_stmt*, kStoreOps>, kRecordKinds> stmts{};
    int batchDepth = 0;
    bool markerMade = false;
    int interferenceCount = 0;
    StoreFailure lastFailure;
    std::function<void(GuidKey)> writeObserver;
    // The longest effect of every record read or written: how far back an effect can reach.
    std::atomic<std::uint16_t> longestEffect{0};
    void noteEffectLength(std::uint16_t cells) {
        if (cells > longestEffect.load(std::memory_order_relaxed))
            longestEffect.store(cells, std::memory_order_relaxed);
    }

    bool isOpen() const { return db != nullptr; }
    // Prepared once per open, kept until close.
    sqlite3_stmt* stmt(const RecordType& type, StoreOp op);
    void finalizeAll();

    std::filesystem::path dataFile(const RecordType& type) const;
    std::filesystem::path indexFile(const RecordType& type) const;
    // Store file numbers: the data file and the index of each record type.
    static int dataFileNumber(const RecordType& type) { return static_cast<int>(type.kind) * 2 + 1; }
    static int indexFileNumber(const RecordType& type) { return static_cast<int>(type.kind) * 2 + 2; }

    // Made before the first add, rewrite or delete of this opening.
    void ensureCrashMarker();
    // Remembers the SQLite failure for the texts.
    void noteFailure(int rc);
    // Duplicate-key constraint.
    static bool isDuplicate(int rc);
    static bool isCorrupt(int rc);
    // A failed add (Insert), rewrite (Update, UpdateWithKey) or delete: notes the failure,
    // shows that write's error reaction and gives kStoreIoError.
    int writeFailed(const RecordType& type, StoreOp op, int rc);
    // Index interference: diagnosis file, message, and the third one ends the program.
    void reportInterference(const RecordType& type, std::string_view diagnosis);

    bool exec(const char* sql);
};

// The create statement of a record type's table; the schema check compares against it.
std::string createTableSql(const RecordType& type);
// The first line of every index file: a stamp that the table and its key index were checked.
std::string indexStamp(const RecordType& type);

} // namespace vxo
