/*
 * Gives a record-at-a-time cursor over one record type of an EffectStore. The constructor resolves
 * the type and optional key by name. Fields are read and set by name in an in-memory copy of one
 * record, and fetch, add, rewrite and deleteCurrent move that copy to and from SQLite statements
 * the store prepares, each under the store's re-entrant lock. The position fields hold the key
 * last read or written: next continues after it, rewrite targets it and deleteCurrent removes it.
 * A handle whose names did not resolve keeps no type, so its store calls answer kStoreNotOpen or 0
 * and its field reads find no field.
 */
#include "store/RecordHandle.h"

#include "store/StoreImpl.h"
#include "store/StoreMessages.h"
#include "support/Bytes.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cstring>

namespace vxo {

// Each refusal (empty name, unknown type, a key name that is not the type's key) shows a fatal
// error and returns before m_type is set. The key buffer is sized only when a key name was given,
// and the record buffers always take the type's full length.
RecordHandle::RecordHandle(EffectStore& store, std::string_view recordName, std::string_view keyName)
    : m_store(store) {
    std::lock_guard lock(store.m_lock);
    UserPrompts& prompts = store.impl().prompts;
    if (recordName.empty()) {
        showFatalError(prompts, storemsg::kRecordNameNull, "", 0);
        return;
    }
    const RecordType* type = findRecordType(recordName);
    if (!type) {
        showFatalError(prompts, storemsg::kRecordNameNotFound, recordName, 0);
        return;
    }
    if (!keyName.empty() && keyName != type->keyName) {
        showFatalError(prompts, storemsg::kIndexNotAssociated, keyName, 0);
        return;
    }
    m_type = type;
    m_keyed = !keyName.empty();
    m_key.assign(m_keyed ? type->keyWidth : 0, 0);
    m_record.assign(type->length, 0);
    m_lastRead.assign(type->length, 0);
}

// Null when the handle has no type or the store is closed; the callers turn null into
// kStoreNotOpen.
EffectStore::Impl* RecordHandle::openImpl() const {
    EffectStore::Impl& s = m_store.impl();
    return (m_type && s.isOpen()) ? &s : nullptr;
}

// Clearing m_canContinue as well makes the next call to next() start again at the first record.
void RecordHandle::clear() {
    std::fill(m_record.begin(), m_record.end(), 0);
    std::fill(m_lastRead.begin(), m_lastRead.end(), 0);
    m_hasPosition = false;
    m_canContinue = false;
    m_readSinceWrite = false;
}

// The fresh key goes into the record's E_Guid bytes, which is where add() takes its key from, not
// into m_key.
void RecordHandle::newEffect(KeyGenerator& keys) {
    clear();
    setNumber("E_Guid", keys.next());
}

// Writes the value little-endian at the key's width, dropping high bytes: 0x1234 at width 1 stores
// 0x34. An unsupported width shows a fatal error and leaves the key unchanged.
void RecordHandle::setKey(std::uint64_t value) {
    std::lock_guard lock(m_store.m_lock);
    if (!m_type)
        return;
    if (!m_keyed) {
        showFatalError(m_store.impl().prompts, storemsg::kKeyNoField, m_type->name, 0);
        return;
    }
    switch (m_type->keyWidth) {
    case 1:
        m_key[0] = static_cast<std::uint8_t>(value);
        break;
    case 2:
        storeLE(m_key.data(), static_cast<std::uint16_t>(value));
        break;
    case 4:
        storeLE(m_key.data(), static_cast<std::uint32_t>(value));
        break;
    case 8:
        storeLE(m_key.data(), value);
        break;
    default:
        showFatalError(m_store.impl().prompts, storemsg::kKeySegLength, m_type->name,
                       static_cast<int>(m_type->keyWidth));
    }
}

// Copies the text into the key buffer zero-padded and cut to its width, so "AB" at width 8 gives
// 'A', 'B' and six zero bytes.
void RecordHandle::setWordKey(std::string_view text) {
    if (!m_keyed)
        return;
    std::fill(m_key.begin(), m_key.end(), 0);
    std::memcpy(m_key.data(), text.data(), std::min(text.size(), m_key.size()));
}

SqlKey RecordHandle::positionKey() const {
    SqlKey k;
    k.isWord = m_type->keyKind == KeyKind::FoldedText;
    k.number = m_positionNumber;
    k.word = m_positionWord;
    return k;
}

// Find binds m_key, Next binds the held position, and First binds nothing. On a row, the record
// and m_lastRead both take the bytes and the position moves to the row's key. Find takes that key
// from m_key, while First and Next take it from column 0. SQLITE_DONE means the key range holds no
// such row (kStoreNotFound). Any other code is noted and, when it signals corruption, reported as
// interference.
int RecordHandle::fetch(int opIndex) {
    std::lock_guard lock(m_store.m_lock);
    EffectStore::Impl* s = openImpl();
    if (!s)
        return kStoreNotOpen;
    const auto op = static_cast<StoreOp>(opIndex);
    sqlite3_stmt* st = s->stmt(*m_type, op);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    if (op == StoreOp::Find)
        bindKey(st, 1, sqlKeyOfKeyBytes(*m_type, m_key));
    else if (op == StoreOp::Next)
        bindKey(st, 1, positionKey());
    const int rc = sqlite3_step(st);
    // Find selects only the record, while First and Next select the key before it.
    const int recColumn = op == StoreOp::Find ? 0 : 1;
    if (rc == SQLITE_ROW) {
        const auto* rec = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, recColumn));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, recColumn));
        if (rec && n == m_type->length) {
            std::memcpy(m_record.data(), rec, n);
            m_lastRead = m_record;
            const SqlKey k =
                op == StoreOp::Find ? sqlKeyOfKeyBytes(*m_type, m_key) : columnKey(st, 0, *m_type);
            m_positionNumber = k.number;
            m_positionWord = k.word;
            m_hasPosition = true;
            m_canContinue = false;
            m_readSinceWrite = true;
            return kStoreOk;
        }
        s->lastFailure = {SQLITE_CORRUPT, SQLITE_CORRUPT, 0, "record of the wrong length"};
        m_hasPosition = false;
        return kStoreIoError;
    }
    m_hasPosition = false;
    m_canContinue = false;
    if (rc == SQLITE_DONE)
        return kStoreNotFound;
    s->noteFailure(rc);
    if (EffectStore::Impl::isCorrupt(rc))
        s->reportInterference(*m_type, op == StoreOp::Find ? "read equal" : "first or next in key order");
    return kStoreIoError;
}

// An unkeyed handle cannot look up by key. A handle with no type goes on to fetch, which answers
// kStoreNotOpen.
int RecordHandle::readEqual() {
    if (m_type && !m_keyed) {
        showFatalError(m_store.impl().prompts, storemsg::kReadEqualNoKey, m_type->name, 0);
        return kStoreIoError;
    }
    return fetch(static_cast<int>(StoreOp::Find));
}

// The key buffer is zeroed first, so a key setKey refuses is not looked up under the previous
// key's bytes.
int RecordHandle::readEffect(GuidKey key) {
    std::fill(m_key.begin(), m_key.end(), 0);
    setKey(key);
    return readEqual();
}

int RecordHandle::first() {
    return fetch(static_cast<int>(StoreOp::First));
}

// Without a position, next() starts at the first record, unless a delete left m_canContinue set.
// In that case the deleted key still in the position fields is where the search resumes.
int RecordHandle::next() {
    if (!m_hasPosition && !m_canContinue)
        return first();
    return fetch(static_cast<int>(StoreOp::Next));
}

// The key is taken from the record's own key bytes. The crash marker is set before anything is
// written. SQLITE_STATIC requires m_record to stay unchanged until the step, which happens inside
// this scope. On success the position is the new key, but m_readSinceWrite is false, so a rewrite
// without a fresh read shows the concern message.
int RecordHandle::add() {
    std::lock_guard lock(m_store.m_lock);
    EffectStore::Impl* s = openImpl();
    if (!s)
        return kStoreNotOpen;
    s->ensureCrashMarker();
    std::fill(m_lastRead.begin(), m_lastRead.end(), 0);
    sqlite3_stmt* st = s->stmt(*m_type, StoreOp::Insert);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    const SqlKey k =
        sqlKeyOfKeyBytes(*m_type, std::span(m_record).subspan(m_type->keyOffset, m_type->keyWidth));
    bindKey(st, 1, k);
    sqlite3_bind_blob(st, 2, m_record.data(), static_cast<int>(m_record.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
        m_positionNumber = k.number;
        m_positionWord = k.word;
        m_hasPosition = true;
        m_readSinceWrite = false;
        return kStoreOk;
    }
    if (EffectStore::Impl::isDuplicate(rc))
        return kStoreDuplicate;
    return s->writeFailed(*m_type, StoreOp::Insert, rc);
}

// Rewrite needs a position and only warns when no read came since the last write. When the
// record's key bytes differ from the position (read key 5, E_Guid set to 9), UpdateWithKey finds
// the row at 5 and binds 9 as the third parameter, and the position becomes 9. Success needs
// exactly one changed row.
int RecordHandle::rewrite() {
    std::lock_guard lock(m_store.m_lock);
    EffectStore::Impl* s = openImpl();
    if (!s)
        return kStoreNotOpen;
    const std::string name(m_type->name);
    if (!m_hasPosition) {
        s->prompts.message(formatMessage(storemsg::kRewritePointerZero, name.c_str()));
        return kStoreIoError;
    }
    if (!m_readSinceWrite)
        s->prompts.message(formatMessage(storemsg::kRewriteConcern, name.c_str()));
    s->ensureCrashMarker();
    SqlKey at;
    at.isWord = m_type->keyKind == KeyKind::FoldedText;
    at.number = m_positionNumber;
    at.word = m_positionWord;
    const SqlKey k =
        sqlKeyOfKeyBytes(*m_type, std::span(m_record).subspan(m_type->keyOffset, m_type->keyWidth));
    const bool keyChanged = k.number != at.number || k.word != at.word;
    sqlite3_stmt* st = s->stmt(*m_type, keyChanged ? StoreOp::UpdateWithKey : StoreOp::Update);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    bindKey(st, 1, at);
    sqlite3_bind_blob(st, 2, m_record.data(), static_cast<int>(m_record.size()), SQLITE_STATIC);
    if (keyChanged)
        bindKey(st, 3, k);
    const int rc = sqlite3_step(st);
    std::fill(m_lastRead.begin(), m_lastRead.end(), 0);
    m_readSinceWrite = false;
    if (rc == SQLITE_DONE && sqlite3_changes(s->db) == 1) {
        m_positionNumber = k.number;
        m_positionWord = k.word;
        return kStoreOk;
    }
    // Zero changed rows means no row held the position key.
    if (rc == SQLITE_DONE) {
        // The record went away under us: only the error box.
        s->lastFailure = {SQLITE_NOTFOUND, SQLITE_NOTFOUND, 0, "record not found"};
        showNonFatalError(s->prompts, storemsg::kRewriteErrorBox, name, SQLITE_NOTFOUND, 0);
        m_hasPosition = false;
        return kStoreNotFound;
    }
    if (EffectStore::Impl::isDuplicate(rc))
        return kStoreDuplicate;
    return s->writeFailed(*m_type, keyChanged ? StoreOp::UpdateWithKey : StoreOp::Update, rc);
}

// The crash marker is set even when the missing position then stops the delete.
int RecordHandle::deleteCurrent() {
    std::lock_guard lock(m_store.m_lock);
    EffectStore::Impl* s = openImpl();
    if (!s)
        return kStoreNotOpen;
    s->ensureCrashMarker();
    if (!m_hasPosition) {
        showNonFatalError(s->prompts, storemsg::kDeleteErrorBox, m_type->name, 0, 0);
        return kStoreIoError;
    }
    sqlite3_stmt* st = s->stmt(*m_type, StoreOp::Delete);
    if (!st)
        return kStoreIoError;
    StmtScope scope(st);
    bindKey(st, 1, positionKey());
    const int rc = sqlite3_step(st);
    // The position is forgotten but Next still continues after the deleted key.
    m_hasPosition = false;
    m_canContinue = true;
    m_readSinceWrite = false;
    if (rc == SQLITE_DONE)
        return kStoreOk;
    return s->writeFailed(*m_type, StoreOp::Delete, rc);
}

// Empties every record of the handle's kind through the store. m_canContinue is left as it was.
int RecordHandle::deleteAll() {
    if (!m_type)
        return kStoreNotOpen;
    const int rc = m_store.deleteAllRecords(m_type->kind);
    m_hasPosition = false;
    return rc;
}

std::uint64_t RecordHandle::count() {
    return m_type ? m_store.recordCount(m_type->kind) : 0;
}

namespace {

const FieldDef* fieldOf(const RecordType* type, std::string_view name) {
    return type ? findField(*type, name) : nullptr;
}

} // namespace

// A missing or non-text field reads as an empty string. The fixed-width bytes are turned into text
// by fixedText.
std::string RecordHandle::text(std::string_view field) const {
    const FieldDef* f = fieldOf(m_type, field);
    if (!f || f->type != FieldType::Text)
        return {};
    const auto* p = reinterpret_cast<const char*>(m_record.data() + f->offset);
    return fixedText(std::span<const char>(p, f->width));
}

void RecordHandle::setText(std::string_view field, std::string_view value) {
    const FieldDef* f = fieldOf(m_type, field);
    if (!f || f->type != FieldType::Text)
        return;
    auto* p = reinterpret_cast<char*>(m_record.data() + f->offset);
    setFixedText(std::span<char>(p, f->width), value);
}

// The field's bytes are read little-endian and widened to 64 bits. Text and F32 fields read as 0.
std::uint64_t RecordHandle::number(std::string_view field) const {
    const FieldDef* f = fieldOf(m_type, field);
    if (!f)
        return 0;
    const std::uint8_t* p = m_record.data() + f->offset;
    switch (f->type) {
    case FieldType::U8:
        return *p;
    case FieldType::U16:
        return loadLE<std::uint16_t>(p);
    case FieldType::U32:
        return loadLE<std::uint32_t>(p);
    case FieldType::U64:
        return loadLE<std::uint64_t>(p);
    default:
        return 0;
    }
}

// The value is cut to the field width, so 300 stored in a U8 field becomes 44. Other field types
// are left untouched.
void RecordHandle::setNumber(std::string_view field, std::uint64_t value) {
    const FieldDef* f = fieldOf(m_type, field);
    if (!f)
        return;
    std::uint8_t* p = m_record.data() + f->offset;
    switch (f->type) {
    case FieldType::U8:
        *p = static_cast<std::uint8_t>(value);
        break;
    case FieldType::U16:
        storeLE(p, static_cast<std::uint16_t>(value));
        break;
    case FieldType::U32:
        storeLE(p, static_cast<std::uint32_t>(value));
        break;
    case FieldType::U64:
        storeLE(p, value);
        break;
    default:
        break;
    }
}

// Only F32 fields read; any other field gives 0.0.
float RecordHandle::real(std::string_view field) const {
    const FieldDef* f = fieldOf(m_type, field);
    return (f && f->type == FieldType::F32) ? loadLE<float>(m_record.data() + f->offset) : 0.0f;
}

void RecordHandle::setReal(std::string_view field, float value) {
    const FieldDef* f = fieldOf(m_type, field);
    if (f && f->type == FieldType::F32)
        storeLE(m_record.data() + f->offset, value);
}

// Decodes the first EffectData::kSize bytes of the buffer, and only for EFFECT handles; other
// kinds give a default EffectData.
EffectData RecordHandle::effect() const {
    if (!m_type || m_type->kind != RecordKind::Effect)
        return {};
    return EffectData::fromBytes(
        std::span<const std::uint8_t, EffectData::kSize>(m_record.data(), EffectData::kSize));
}

// Changes only the in-memory record; add() or rewrite() stores it.
void RecordHandle::setEffect(const EffectData& e) {
    if (m_type && m_type->kind == RecordKind::Effect)
        e.writeTo(std::span<std::uint8_t, EffectData::kSize>(m_record.data(), EffectData::kSize));
}

} // namespace vxo
