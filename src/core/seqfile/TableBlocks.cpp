#include "seqfile/TableBlocks.h"

#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "support/Bytes.h"

#include <algorithm>
#include <string_view>

namespace vxo {

namespace {

// Sizes of the fixed parts, and the reader buffers a payload may fill even where its fields
// need fewer bytes (unused bytes are ignored, bytes past the buffer are not).
constexpr std::size_t kTemplateFixed = 56, kTemplateBuffer = 2000;
constexpr std::size_t kGroupFixed = 22, kGroupBuffer = 45000;
constexpr std::size_t kComPortFixed = 18, kComPortBuffer = 1000;
constexpr std::size_t kXmitFixed = 80, kXmitBuffer = 50000;
constexpr std::size_t kTriggerFixed = 42, kTriggerBuffer = 2000;
constexpr std::size_t kMouthPositionFixed = 18, kMouthPositionBuffer = 1000;
constexpr std::size_t kMouthChannelFixed = 232, kMouthChannelBuffer = 100000;
constexpr std::size_t kMouthEntry = 20;
constexpr std::size_t kVideoFixed = 16, kVideoBuffer = 500;
constexpr std::size_t kStickyFixed = 34, kStickyBuffer = 100;

// A text as a C string holds it: up to its first NUL.
std::string_view cText(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

class PayloadBuilder {
public:
    explicit PayloadBuilder(std::size_t fixed) : m_bytes(fixed, 0) {}

    template <typename T> void put(std::size_t offset, T value) { storeLE(m_bytes.data() + offset, value); }
    void appendText(std::string_view s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
    }
    template <typename T> void append(T value) {
        std::size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        storeLE(m_bytes.data() + at, value);
    }
    TableBlock take(std::uint8_t type) { return TableBlock{type, std::move(m_bytes)}; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads fields at offsets, never past the payload. A read out of range fails the reader and
// yields zero; the furthest byte a field needed is remembered for the length check.
class PayloadReader {
public:
    PayloadReader(std::span<const std::uint8_t> payload, std::size_t fixed) : m_p(payload), m_used(fixed) {
        m_ok = payload.size() >= fixed;
    }

    template <typename T> T get(std::uint64_t offset) {
        if (!reach(offset, sizeof(T)))
            return T{};
        return loadLE<T>(m_p.data() + offset);
    }
    // A zero-terminated text starting at the offset; the terminator must be in the payload.
    std::string text(std::uint64_t offset) {
        if (!m_ok || offset >= m_p.size()) {
            m_ok = false;
            return {};
        }
        auto begin = m_p.begin() + static_cast<std::ptrdiff_t>(offset);
        auto nul = std::find(begin, m_p.end(), std::uint8_t{0});
        if (nul == m_p.end()) {
            m_ok = false;
            return {};
        }
        m_used = std::max<std::uint64_t>(m_used, offset + static_cast<std::uint64_t>(nul - begin) + 1);
        return std::string(begin, nul);
    }
    // Checks that count values of the given width fit at the offset.
    bool reach(std::uint64_t offset, std::uint64_t width, std::uint64_t count = 1) {
        if (!m_ok)
            return false;
        std::uint64_t end = offset + width * count; // count is at most 2^32, no overflow
        if (end > m_p.size()) {
            m_ok = false;
            return false;
        }
        m_used = std::max(m_used, end);
        return true;
    }
    void fail() { m_ok = false; }
    // All fields were present and the payload is no longer than the reader's buffer or, where
    // the fields need more, than the fields need.
    bool ok(std::size_t buffer) const {
        return m_ok && m_p.size() <= std::max<std::uint64_t>(buffer, m_used);
    }

private:
    std::span<const std::uint8_t> m_p;
    std::uint64_t m_used;
    bool m_ok = true;
};

bool isActiveChannel(const ChannelTable& channels, GuidKey key) {
    const RawChan* c = channels.findByKey(key);
    return c && c->active;
}

TableBlock encodeTemplate(const TemplateElement& e) {
    PayloadBuilder b(kTemplateFixed);
    b.put<std::uint64_t>(0, e.h_Guid);
    b.put<std::uint16_t>(8, e.h_Type);
    b.put<float>(10, e.h_StartValue);
    b.put<float>(14, e.h_EndValue);
    b.put<float>(18, e.h_LevelValue);
    b.put<std::uint16_t>(22, e.h_SpecificValue);
    b.put<std::uint16_t>(24, e.h_Length);
    b.put<std::uint64_t>(26, e.h_NextGuid);
    b.put<std::uint64_t>(34, e.h_PrevGuid);
    b.appendText(cText(e.h_Name));
    return b.take(kTemplateBlock);
}

TableBlock encodeGroup(const ViewGroup& g, const ChannelTable& channels) {
    std::string_view name = cText(g.name);
    std::vector<GuidKey> keys;
    for (GuidKey k : g.channels())
        if (isActiveChannel(channels, k))
            keys.push_back(k);
    PayloadBuilder b(kGroupFixed);
    b.put<std::uint32_t>(0, static_cast<std::uint32_t>(keys.size()));
    b.put<std::uint32_t>(8, static_cast<std::uint32_t>(name.size() + 1));
    b.appendText(name);
    for (GuidKey k : keys)
        b.append<std::uint64_t>(k);
    return b.take(kViewGroupBlock);
}

TableBlock encodeComPort(const ComPort& p) {
    PayloadBuilder b(kComPortFixed);
    b.put<std::uint16_t>(0, p.portNumber);
    b.put<std::uint16_t>(2, p.baud);
    b.put<std::uint16_t>(4, p.parity);
    b.put<std::uint16_t>(6, p.stop);
    return b.take(kComPortBlock);
}

TableBlock encodeUniverse(const UniverseRecord& u, bool channelsChanged) {
    std::string_view serial = cText(u.h_FTDI_SerialNumber);
    // Slot lists saved before channels were deleted or converted would point at the wrong
    // channels, so they are left out.
    std::uint32_t count = channelsChanged ? 0 : u.h_NumChannelsToWork();
    PayloadBuilder b(kXmitFixed);
    b.put<std::uint32_t>(0, u.h_Universe);
    b.put<std::uint32_t>(4, u.h_Transport);
    b.put<std::uint32_t>(8, u.h_Protocol);
    b.put<std::uint32_t>(12, u.h_Comport);
    b.put<std::uint32_t>(16, count);
    b.put<std::uint16_t>(20, u.h_MultiDmxGroup);
    if (count != 0)
        b.put<std::uint32_t>(26, static_cast<std::uint32_t>(serial.size() + 1));
    b.appendText(serial);
    for (std::uint32_t i = 0; i < count; ++i)
        b.append<std::uint64_t>(u.channelKeys[i]);
    return b.take(kXmitBlock);
}

TableBlock encodeTrigger(const TriggerEvent& t) {
    std::string_view name = cText(t.eventName), file = cText(t.file), args = cText(t.commandArgs);
    PayloadBuilder b(kTriggerFixed);
    b.put<std::uint32_t>(0, static_cast<std::uint32_t>(t.key));
    b.put<std::uint32_t>(4, static_cast<std::uint32_t>(t.key >> 32));
    b.put<std::uint32_t>(8, t.playerId);
    b.put<std::uint32_t>(12, t.playerDelay);
    b.put<std::uint32_t>(16, t.playerStop);
    b.put<std::uint32_t>(24, static_cast<std::uint32_t>(name.size() + 1));
    b.put<std::uint32_t>(28, static_cast<std::uint32_t>(name.size() + 1 + file.size() + 1));
    b.appendText(name);
    b.appendText(file);
    b.appendText(args);
    return b.take(kTriggerBlock);
}

TableBlock encodeMouthPositions(const FaceMouthTable& table, std::size_t face) {
    PayloadBuilder b(kMouthPositionFixed);
    b.put<std::uint16_t>(0, static_cast<std::uint16_t>(kPhonemeClasses));
    b.put<std::uint16_t>(2, static_cast<std::uint16_t>(face));
    for (std::uint8_t p : table.cells[face])
        b.append<std::uint32_t>(p);
    return b.take(kMouthPositionBlock);
}

TableBlock encodeMouthChannels(const FaceChannels& f, std::size_t face) {
    PayloadBuilder b(kMouthChannelFixed);
    b.put<std::uint16_t>(0, f.WActive);
    b.put<std::uint16_t>(2, f.MActive);
    b.put<std::uint64_t>(4, f.h_WordG);
    b.put<std::uint64_t>(12, f.h_MouthG);
    b.put<std::uint16_t>(20, static_cast<std::uint16_t>(face));
    std::uint32_t keyOffset = 0;
    for (std::size_t i = 0; i < kMouthPositions; ++i) {
        const MouthPositionChannels& p = f.positions[i];
        std::uint16_t stored = 0;
        for (GuidKey k : p.channels())
            if (k != 0) {
                b.append<std::uint64_t>(k);
                ++stored;
            }
        std::size_t entry = 22 + kMouthEntry * i;
        b.put<std::uint16_t>(entry, p.h_MouthPositionHasChannelsAssigned());
        b.put<std::uint16_t>(entry + 2, p.h_MouthVactive);
        b.put<std::uint16_t>(entry + 4, stored);
        b.put<std::uint32_t>(entry + 6, keyOffset);
        keyOffset += 8u * stored;
    }
    return b.take(kMouthChannelBlock);
}

TableBlock encodeVideoStart(unsigned player, const std::string& file) {
    PayloadBuilder b(kVideoFixed);
    b.put<std::uint16_t>(0, static_cast<std::uint16_t>(player));
    b.appendText(cText(file));
    return b.take(kVideoStartBlock);
}

TableBlock encodeSticky(const std::array<GuidKey, SequenceTables::kStickyChannels>& sticky) {
    PayloadBuilder b(kStickyFixed);
    for (std::size_t i = 0; i < sticky.size(); ++i)
        b.put<std::uint64_t>(8 * i, sticky[i]);
    return b.take(kStickyBlock);
}

bool decodeTemplate(PayloadReader r, TemplateTable& table) {
    TemplateElement e;
    e.inUse = 1;
    e.h_Guid = r.get<std::uint64_t>(0);
    e.h_Type = r.get<std::uint16_t>(8);
    e.h_StartValue = r.get<float>(10);
    e.h_EndValue = r.get<float>(14);
    e.h_LevelValue = r.get<float>(18);
    e.h_SpecificValue = r.get<std::uint16_t>(22);
    e.h_Length = r.get<std::uint16_t>(24);
    e.h_NextGuid = r.get<std::uint64_t>(26);
    e.h_PrevGuid = r.get<std::uint64_t>(34);
    e.h_Name = r.text(kTemplateFixed + std::uint64_t{r.get<std::uint32_t>(42)});
    return r.ok(kTemplateBuffer) && table.append(std::move(e));
}

bool decodeGroup(PayloadReader r, std::vector<ViewGroup>& groups) {
    std::uint32_t n = r.get<std::uint32_t>(0);
    ViewGroup g;
    g.name = r.text(kGroupFixed + std::uint64_t{r.get<std::uint32_t>(4)});
    std::uint64_t keysAt = kGroupFixed + std::uint64_t{r.get<std::uint32_t>(8)};
    if (n > ViewGroup::kMaxChannels || !r.reach(keysAt, 8, n) || !r.ok(kGroupBuffer))
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!g.add(r.get<std::uint64_t>(keysAt + 8u * i)))
            break; // a zero key ends the list
    groups.push_back(std::move(g));
    return true;
}

bool decodeComPort(PayloadReader r, ComPortTable& ports) {
    ComPort p;
    p.portNumber = r.get<std::uint16_t>(0);
    p.baud = r.get<std::uint16_t>(2);
    p.parity = r.get<std::uint16_t>(4);
    p.stop = r.get<std::uint16_t>(6);
    return r.ok(kComPortBuffer) && ports.add(p);
}

bool decodeUniverse(PayloadReader r, UniverseTable& universes, const ChannelTable& channels,
                    MyDocument& doc) {
    UniverseRecord u;
    u.h_Universe = r.get<std::uint32_t>(0);
    u.h_Transport = r.get<std::uint32_t>(4);
    u.h_Protocol = r.get<std::uint32_t>(8);
    u.h_Comport = r.get<std::uint32_t>(12);
    std::uint32_t count = r.get<std::uint32_t>(16);
    u.h_MultiDmxGroup = r.get<std::uint16_t>(20);
    u.h_FTDI_SerialNumber = r.text(kXmitFixed + std::uint64_t{r.get<std::uint32_t>(22)});
    std::uint64_t keysAt = kXmitFixed + std::uint64_t{r.get<std::uint32_t>(26)};
    if (count != 0 && !r.reach(keysAt, 8, count))
        return false;
    if (!r.ok(kXmitBuffer))
        return false;
    u.channelKeys.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        GuidKey k = r.get<std::uint64_t>(keysAt + 8u * i);
        u.channelKeys[i] = channels.findByKey(k) ? k : 0;
    }
    if (!universes.append(std::move(u)))
        return false;
    doc.OutPutsValidated_ReadyForTransmission = 1;
    return true;
}

bool decodeTrigger(PayloadReader r, TriggerList& triggers) {
    TriggerEvent t;
    t.key = GuidKey{r.get<std::uint32_t>(0)} | GuidKey{r.get<std::uint32_t>(4)} << 32;
    t.playerId = r.get<std::uint32_t>(8);
    t.playerDelay = r.get<std::uint32_t>(12);
    t.playerStop = r.get<std::uint32_t>(16);
    t.eventName = r.text(kTriggerFixed + std::uint64_t{r.get<std::uint32_t>(20)});
    t.file = r.text(kTriggerFixed + std::uint64_t{r.get<std::uint32_t>(24)});
    t.commandArgs = r.text(kTriggerFixed + std::uint64_t{r.get<std::uint32_t>(28)});
    if (!r.ok(kTriggerBuffer))
        return false;
    triggers.append(std::move(t)); // a repeated key adds nothing
    return true;
}

bool decodeMouthPositions(PayloadReader r, FaceMouthTable& table) {
    std::uint16_t n = r.get<std::uint16_t>(0);
    std::uint16_t face = r.get<std::uint16_t>(2);
    std::uint64_t valuesAt = kMouthPositionFixed + std::uint64_t{r.get<std::uint32_t>(4)};
    if (!r.reach(valuesAt, 4, n) || !r.ok(kMouthPositionBuffer))
        return false;
    if (face >= kFaces)
        return true;
    auto& row = table.cells[face];
    row = {};
    for (std::size_t c = 0; c < std::min<std::size_t>(n, kPhonemeClasses); ++c) {
        std::uint32_t p = r.get<std::uint32_t>(valuesAt + 4 * c);
        row[c] = FaceMouthTable::validPosition(p) ? static_cast<std::uint8_t>(p) : 0;
    }
    return true;
}

bool decodeMouthChannels(PayloadReader r, std::array<FaceChannels, kFaces>& faces) {
    FaceChannels f;
    f.WActive = r.get<std::uint16_t>(0);
    f.MActive = r.get<std::uint16_t>(2);
    f.h_WordG = r.get<std::uint64_t>(4);
    f.h_MouthG = r.get<std::uint64_t>(12);
    std::uint16_t face = r.get<std::uint16_t>(20);
    for (std::size_t i = 0; i < kMouthPositions; ++i) {
        std::size_t entry = 22 + kMouthEntry * i;
        std::uint16_t slots = r.get<std::uint16_t>(entry);
        f.positions[i].h_MouthVactive = r.get<std::uint16_t>(entry + 2);
        std::uint16_t stored = r.get<std::uint16_t>(entry + 4);
        std::uint64_t keysAt = kMouthChannelFixed + std::uint64_t{r.get<std::uint32_t>(entry + 6)};
        // Only non-zero keys are stored, so never more of them than slots.
        if (stored > slots || !r.reach(keysAt, 8, stored))
            return false;
        std::vector<GuidKey> keys(slots, 0);
        for (std::uint16_t k = 0; k < stored; ++k)
            keys[k] = r.get<std::uint64_t>(keysAt + 8u * k);
        if (!f.positions[i].assign(std::move(keys)))
            return false;
    }
    if (!r.ok(kMouthChannelBuffer))
        return false;
    if (face < kFaces)
        faces[face] = std::move(f);
    return true;
}

bool decodeVideoStart(PayloadReader r, VideoStartData& videos) {
    std::uint16_t player = r.get<std::uint16_t>(0);
    std::string file = r.text(kVideoFixed + std::uint64_t{r.get<std::uint32_t>(2)});
    if (!r.ok(kVideoBuffer))
        return false;
    if (VideoStartData::validPlayer(player))
        videos.forPlayer(player) = std::move(file);
    return true;
}

bool decodeSticky(PayloadReader r, std::array<GuidKey, SequenceTables::kStickyChannels>& sticky) {
    std::array<GuidKey, SequenceTables::kStickyChannels> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = r.get<std::uint64_t>(8 * i);
    if (!r.ok(kStickyBuffer))
        return false;
    sticky = keys;
    return true;
}

} // namespace

std::vector<TableBlock> encodeTableBlocks(const SequenceTables& tables, const ChannelTable& channels,
                                          const ProcessFlags& flags) {
    std::vector<TableBlock> blocks;
    for (const TemplateElement& e : tables.templates.slots())
        if (e.inUse)
            blocks.push_back(encodeTemplate(e));
    for (const ViewGroup& g : tables.groups)
        blocks.push_back(encodeGroup(g, channels));
    for (const ComPort& p : tables.comPorts.entries())
        if (p.inUse)
            blocks.push_back(encodeComPort(p));
    for (const UniverseRecord& u : tables.universes.records())
        blocks.push_back(encodeUniverse(u, flags.channelsChanged));
    for (const TriggerEvent& t : tables.triggers.triggers())
        blocks.push_back(encodeTrigger(t));
    for (std::size_t face = 0; face < kFaces; ++face)
        blocks.push_back(encodeMouthPositions(tables.mouthPositions, face));
    for (std::size_t face = 0; face < kFaces; ++face)
        blocks.push_back(encodeMouthChannels(tables.mouthChannels[face], face));
    for (unsigned player = 1; player <= VideoStartData::kPlayers; ++player)
        if (!tables.videoStarts.forPlayer(player).empty())
            blocks.push_back(encodeVideoStart(player, tables.videoStarts.forPlayer(player)));
    blocks.push_back(encodeSticky(tables.sticky));
    return blocks;
}

bool decodeTableBlock(std::uint8_t type, std::span<const std::uint8_t> payload, SequenceTables& tables,
                      const ChannelTable& channels, MyDocument& doc) {
    switch (type) {
    case kTemplateBlock:
        return decodeTemplate({payload, kTemplateFixed}, tables.templates);
    case kViewGroupBlock:
        return decodeGroup({payload, kGroupFixed}, tables.groups);
    case kComPortBlock:
        return decodeComPort({payload, kComPortFixed}, tables.comPorts);
    case kXmitBlock:
        return decodeUniverse({payload, kXmitFixed}, tables.universes, channels, doc);
    case kTriggerBlock:
        return decodeTrigger({payload, kTriggerFixed}, tables.triggers);
    case kMouthPositionBlock:
        return decodeMouthPositions({payload, kMouthPositionFixed}, tables.mouthPositions);
    case kMouthChannelBlock:
        return decodeMouthChannels({payload, kMouthChannelFixed}, tables.mouthChannels);
    case kVideoStartBlock:
        return decodeVideoStart({payload, kVideoFixed}, tables.videoStarts);
    case kStickyBlock:
        return decodeSticky({payload, kStickyFixed}, tables.sticky);
    default:
        return false;
    }
}

} // namespace vxo
