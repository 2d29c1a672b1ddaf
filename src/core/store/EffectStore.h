#pragma once

#include "model/EffectData.h"
#include "model/GuidKey.h"
#include "store/RecordTypes.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vxo {

class Clock;
class Progress;
class UserPrompts;

// Result codes of store operations (the reactions callers take are keyed on these).
inline constexpr int kStoreOk = 0;
inline constexpr int kStoreNotOpen = 1;
inline constexpr int kStoreDuplicate = 2;  // add met an existing key
inline constexpr int kStoreNotFound = 101; // the record definitely does not exist
inline constexpr int kStoreIoError = 500;  // anything else: the record may exist

// The same answers as values, for the calls that return std::expected.
enum class StoreError {
    NotOpen = kStoreNotOpen,
    Duplicate = kStoreDuplicate,
    NotFound = kStoreNotFound,
    IoError = kStoreIoError,
};
template <class T> using StoreResult = std::expected<T, StoreError>;

// The effects database of the open sequence: EFFECT records (208 bytes, keyed by E_Guid),
// DICTIONARY records and the old-layout EFFECTS records, in files named after the sequence.
// Every call takes this store's re-entrant lock, so editor, compile and show threads may
// share it; two stores never wait for each other.
class EffectStore {
public:
    explicit EffectStore(UserPrompts& prompts);
    ~EffectStore();
    EffectStore(const EffectStore&) = delete;
    EffectStore& operator=(const EffectStore&) = delete;

    // Opens the store files "<base>_EFFECT", "<base>_DICTIONARY", "<base>_EFFECTS" in the
    // folder, creating what is missing; a damaged index is rebuilt (forceRebuild: always).
    bool open(const std::filesystem::path& folder, const std::string& baseName, bool forceRebuild = false);
    // The same with the long work shown: each rebuild, and the check of every file after a crash.
    bool open(const std::filesystem::path& folder, const std::string& baseName, Progress& progress,
              bool forceRebuild = false);
    // Closes the files and removes the crash marker.
    void close();
    bool isOpen() const;
    // Runs fn with the store lock held, so no other thread's store call lands between the
    // calls fn makes (a read then a write, or a run of adds). Answers what fn answers.
    template <class F> decltype(auto) exclusive(F&& fn) {
        std::lock_guard lock(m_lock);
        return std::forward<F>(fn)();
    }
    // The clock that dates diagnosis lines (the system clock unless set).
    void setClock(const Clock& clock);

    // EFFECT records by key.
    int readEffect(GuidKey key, EffectData& out);
    std::optional<EffectData> readEffect(GuidKey key);
    // The record, or why there is none (NotFound: the store definitely holds no such key).
    StoreResult<EffectData> effect(GuidKey key);
    int addEffect(const EffectData& effect);     // kStoreOk, or kStoreDuplicate (silent)
    int rewriteEffect(const EffectData& effect); // replaces the record with the same key
    int deleteEffect(GuidKey key);
    int deleteAllEffects();
    std::uint64_t effectCount();
    // Key order; the callback returns false to stop.
    void forEachEffect(const std::function<bool(const EffectData&)>& f);
    // Called with the key before every add, rewrite or delete of one EFFECT record, so an
    // undo history can take the record as it was. An empty function stops the calls.
    void setWriteObserver(std::function<void(GuidKey)> observer);
    // Adds a new effect; when its key is already taken, gives it a fresh key and adds again.
    int addNewEffect(EffectData& effect, KeyGenerator& keys);

    // The records of many keys in one ordered walk of the table, for work that needs most of
    // them. The keys must be in ascending order (repeats allowed); each carries the caller's
    // own tag. found(i, record) is called in key order with the 208 record bytes of wanted[i],
    // or with nullptr when the store definitely holds no such record; a record of the wrong
    // length gets no call. kStoreOk when every key was answered; on a failed read (a damaged
    // file, a file locked by another program) the keys not yet reached get no call and
    // kStoreIoError is returned.
    struct WantedKey {
        GuidKey key = 0;
        std::uint32_t tag = 0;
    };
    using FoundRecord = std::function<void(std::size_t, const std::uint8_t*)>;
    // Puts wanted keys into the order the walk needs (cheap when they already are).
    static void sortByKey(std::vector<WantedKey>& wanted);
    int readEffectsInOrder(std::span<const WantedKey> wanted, const FoundRecord& found);

    // Any record type: count, and delete every record (DICTIONARY is emptied at each open).
    std::uint64_t recordCount(RecordKind kind);
    int deleteAllRecords(RecordKind kind);

    // Bulk work (imports, loads, purge) in one transaction: begin, many calls, commit.
    class Batch {
    public:
        explicit Batch(EffectStore& store);
        ~Batch(); // rolls back when not committed
        bool commit();

    private:
        EffectStore& m_store;
        bool m_done = false;
        std::int64_t m_changesBefore = 0;
    };

    // Holds the store lock and one read transaction while it lives, so the many reads of a
    // bulk walk see one state of the file and take its read lock once. Scopes nest, also
    // inside a Batch: only the outermost opens and ends the transaction. Writes made inside
    // commit when it ends.
    class ReadScope {
    public:
        explicit ReadScope(EffectStore& store);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        EffectStore& m_store;
        bool m_began = false;
    };

    struct Impl;
    // For the record layer (RecordHandle) and the store procedures.
    Impl& impl() { return *m_impl; }

private:
    friend class RecordHandle;
    // Taken by every call, by Batch and ReadScope while they live, and by exclusive().
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vxo
