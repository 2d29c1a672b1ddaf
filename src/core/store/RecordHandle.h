#pragma once

#include "model/EffectData.h"
#include "model/GuidKey.h"
#include "store/EffectStore.h"
#include "store/RecordTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// A cursor over one record type through one key (or none): a key buffer, the current record,
// the record as last read and the position of the current record. Made on the stack of one
// operation and used by one thread; every call takes the store lock.
struct SqlKey;

class RecordHandle {
public:
    // Unknown names show the fatal error box; the handle is then unusable (calls fail with 1).
    RecordHandle(EffectStore& store, std::string_view recordName, std::string_view keyName = {});

    bool usable() const { return m_type != nullptr; }
    const RecordType* type() const { return m_type; }

    // Zeroes both buffers and forgets the position.
    void clear();
    // Clears and puts a new key into E_Guid.
    void newEffect(KeyGenerator& keys);
    void setKey(std::uint64_t value);
    // Copies the text into the key buffer, zero-filling the rest of the key width.
    void setWordKey(std::string_view text);

    // Each returns kStoreOk (0) on success.
    int readEqual();
    int readEffect(GuidKey key);
    int first();
    int next();
    // kStoreDuplicate (silently) when the key exists.
    int add();
    int rewrite();
    int deleteCurrent();
    int deleteAll();
    std::uint64_t count();

    bool hasPosition() const { return m_hasPosition; }
    std::span<std::uint8_t> record() { return m_record; }
    std::span<const std::uint8_t> record() const { return m_record; }
    std::span<const std::uint8_t> lastRead() const { return m_lastRead; }

    // Fields by name. Texts are cut to the field's width on write and read up to the first
    // zero or the width, never further. Unknown names read as 0 / "" and write nothing.
    std::string text(std::string_view field) const;
    void setText(std::string_view field, std::string_view value);
    std::uint64_t number(std::string_view field) const;
    void setNumber(std::string_view field, std::uint64_t value);
    float real(std::string_view field) const;
    void setReal(std::string_view field, float value);

    // For EFFECT handles.
    EffectData effect() const;
    void setEffect(const EffectData& e);

private:
    // Runs a read statement (read equal, first or next) into the current buffer.
    int fetch(int op);
    EffectStore::Impl* openImpl() const;
    // The key of the record last read or written, as the statements bind it.
    SqlKey positionKey() const;

    EffectStore& m_store;
    const RecordType* m_type = nullptr;
    bool m_keyed = false;
    std::vector<std::uint8_t> m_key;
    std::vector<std::uint8_t> m_record;
    std::vector<std::uint8_t> m_lastRead;
    bool m_hasPosition = false;
    bool m_canContinue = false; // after a delete: Next goes on from the deleted key
    bool m_readSinceWrite = false;
    std::int64_t m_positionNumber = 0;
    std::string m_positionWord;
};

} // namespace vxo
