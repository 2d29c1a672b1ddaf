/*
 * Writes the compiled show file. It starts with an XML header holding the document's audio file,
 * timing, triggers and video starts, then writes one Universe element per written record, with its
 * transport settings and, for each mapped channel, a Channel element of hex byte Blocks.
 * Compiler::run calls header and then universe or multiDmxUniverse for each record. Each channel
 * passes through prepareChannel (lighting), then singleBytes or channelBytes (bytes into the
 * shared m_bytes buffer, then the curve), then channelData and blocks (text).
 * compileOutputSequence hashes every written piece and then places a .sha256 file beside the
 * output.
 */
#include "output/OutputCompile.h"

#include "kit/XmlWriter.h"
#include "model/ChannelTable.h"
#include "model/CompiledTrigger.h"
#include "model/LightingScale.h"
#include "model/MyDocument.h"
#include "model/OutputTables.h"
#include "model/ShowTables.h"
#include "output/CompiledShowFormat.h"
#include "output/CurveCache.h"
#include "output/OutputBytes.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/Sha256.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

namespace vxo {

namespace {

// Its channels carry trigger numbers, not levels.
constexpr std::uint32_t kTriggerUniverse = 64000;

// Only the first "%d" is replaced; for example "port %d" with 7 gives "port 7".
std::string withNumber(std::string_view pattern, long long n) {
    std::string out(pattern);
    out.replace(out.find("%d"), 2, std::to_string(n));
    return out;
}

std::string withText(std::string_view pattern, std::string_view text) {
    std::string out(pattern);
    out.replace(out.find("%s"), 2, text);
    return out;
}

// "XX," for every byte.
struct HexTable {
    // Each entry holds two uppercase hex digits, a comma and a zero; for example 171 gives "AB,".
    char text[256][4];
    HexTable() {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            text[i][0] = kDigits[i >> 4];
            text[i][1] = kDigits[i & 15];
            text[i][2] = ',';
            text[i][3] = 0;
        }
    }
};
const HexTable kHex;

// Such a record is split into consecutive output universes of kE131UniverseChannels slots each.
bool isMultiDmxE131(const UniverseRecord& u) {
    return u.h_Universe != kTriggerUniverse && u.h_Transport == kTransportEthernet && u.h_Protocol == kProtocolE131 && u.h_MultiDmxGroup != 0;
}

// Only the trigger universe and records with a COM, Ethernet or USB-DMX transport are written.
// kTransportNone and unknown codes are skipped in the count, the header and the body alike.
bool isWritten(const UniverseRecord& u) {
    return u.h_Universe == kTriggerUniverse || (u.h_Transport >= kTransportCom && u.h_Transport <= kTransportUsbDmx);
}


class Compiler {
public:
    Compiler(const CompileSource& source, const CompileOptions& options, XmlWriter& out, Progress& progress)
        : m_src(source), m_options(options), m_out(out), m_progress(progress),
          m_curves(curvesFromFiles(options.dimmingCurves,
                                   [this](std::string_view m) { m_curveMessages.emplace_back(m); })),
          m_cells(source.document.numberOfTimeCells()) {
        // One byte per time cell, reused for every channel written.
        m_bytes.resize(m_cells);
        // A trigger's number is its 1-based position in the list, stored as a byte.
        // compileOutputSequence refuses lists above kMaxCompiledTriggers before this constructor
        // runs.
        for (std::size_t i = 0; i < source.triggers.triggers().size(); ++i)
            m_triggerNumbers.emplace(source.triggers.triggers()[i].key, static_cast<std::uint8_t>(i + 1));
    }

    std::expected<void, CompileFailure> run();
    std::uint64_t channelsWritten() const { return m_done; }
    std::uint32_t universeCount() const { return m_universeCount; }
    std::vector<std::string> takeCurveMessages() { return std::move(m_curveMessages); }

private:
    std::uint64_t countChannelData() const;
    std::expected<void, CompileFailure> universe(const UniverseRecord& u);
    std::expected<void, CompileFailure> multiDmxUniverse(const UniverseRecord& u);
    std::expected<void, CompileFailure> channelDone();
    void header();
    void channelData(std::string_view name, std::string_view kind, std::uint32_t number);
    void blocks();

    // The channel's levels and colours with the lighting applied, on a copy when any applies.
    void prepareChannel(const RawChan& c);
    void singleBytes(const RawChan& c, bool control);
    // The bytes of one position of the channel's slots (0 for a single channel).
    void channelBytes(const RawChan& c, unsigned position);

    const CompileSource& m_src;
    const CompileOptions& m_options;
    XmlWriter& m_out;
    Progress& m_progress;
    CurveLookup m_curves; // the tables live output uses, read once per file
    std::vector<std::string> m_curveMessages;
    std::uint32_t m_cells;
    std::vector<std::uint8_t> m_bytes;
    std::unordered_map<GuidKey, std::uint8_t> m_triggerNumbers;
    std::span<const float> m_levels;
    std::span<const std::uint32_t> m_colors;
    std::vector<float> m_litLevels;
    std::vector<std::uint32_t> m_litColors;
    std::uint64_t m_done = 0;
    std::uint32_t m_universeCount = 0;
};

// The total matches the number of channelDone calls, so progress ends full. In a multi-DMX record
// each slot with a found channel counts once. Elsewhere an RGB channel counts three and skips its
// next two slots, as universe does.
std::uint64_t Compiler::countChannelData() const {
    std::uint64_t n = 0;
    for (const UniverseRecord& u : m_src.universes.records()) {
        if (!isWritten(u))
            continue;
        if (isMultiDmxE131(u)) {
            for (GuidKey k : u.channelKeys)
                n += k != 0 && m_src.channels.findByKey(k);
            continue;
        }
        for (std::size_t s = 0; s < u.channelKeys.size(); ++s) {
            const RawChan* c = u.channelKeys[s] ? m_src.channels.findByKey(u.channelKeys[s]) : nullptr;
            if (!c)
                continue;
            const bool rgb = c->h_RGB != 0 && u.h_Universe != kTriggerUniverse;
            n += rgb ? 3 : 1;
            s += rgb ? 2 : 0;
        }
    }
    return n;
}

void Compiler::header() {
    const MyDocument& doc = m_src.document;
    m_out.raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    m_out.startTag(compiled::kRoot);
    m_out.text(compiled::kAudioFile, doc.h_WavFN);
    m_out.text(compiled::kRdsText, doc.RDX_Text);
    m_out.text(compiled::kNic, doc.NIC);
    m_out.number(compiled::kTimeCells, m_cells);
    const std::uint16_t grid = doc.h_Resolution25MsecUnits;
    m_out.text(compiled::kMsPerCell, compiled::msPerCellWord(grid));
    m_out.number(compiled::kDelayLoadPlay, doc.DelayLoadPlay);
    m_out.number(compiled::kDelayPlayBegin, doc.DelayPlayBegin);
    m_out.startTag(compiled::kTriggers);
    int i = 0;
    for (const TriggerEvent& t : m_src.triggers.triggers())
        m_out.text(compiled::kTrigger, compiledTriggerText(t, ++i));
    m_out.endTag(compiled::kTriggers);
    m_out.startTag(compiled::kVideoStarts);
    // Players with no start text are left out.
    for (unsigned p = 1; p <= VideoStartData::kPlayers; ++p)
        if (!m_src.videoStarts.forPlayer(p).empty())
            m_out.text(compiled::kVideoStart, std::to_string(p) + "," + m_src.videoStarts.forPlayer(p));
    m_out.endTag(compiled::kVideoStarts);
    // A multi-DMX record counts as the rounded-up number of blocks its channel count fills; for n
    // channels that is (n + kE131UniverseChannels - 1) / kE131UniverseChannels. Every other
    // written record counts as one.
    for (const UniverseRecord& u : m_src.universes.records()) {
        if (!isWritten(u))
            continue;
        const std::uint32_t n = u.h_NumChannelsToWork();
        m_universeCount += isMultiDmxE131(u) ? (n + kE131UniverseChannels - 1) / kE131UniverseChannels : 1;
    }
    m_out.number(compiled::kUniverseCount, m_universeCount);
}

// Without lighting, or with no lighting list for this channel, the spans point straight at the
// channel's own data. Otherwise copies are scaled, and the spans point at m_litLevels and
// m_litColors until the next call.
void Compiler::prepareChannel(const RawChan& c) {
    m_levels = c.levels;
    m_colors = c.colors;
    if (!m_src.lighting)
        return;
    const auto it = m_src.lighting->find(c.key);
    if (it == m_src.lighting->end() || it->second.empty())
        return;
    m_litLevels.assign(c.levels.begin(), c.levels.end());
    m_litColors.assign(c.colors.begin(), c.colors.end());
    // Each lighting channel in turn, as lighting applied in the editor.
    for (const std::vector<float>* lighting : it->second)
        scaleByLighting(m_litLevels, m_litColors, *lighting);
    m_levels = m_litLevels;
    m_colors = m_litColors;
}

// A control channel's buffer is all zeros except at cells where a trigger starts. Cells at or past
// m_cells are ignored.
void Compiler::singleBytes(const RawChan& c, bool control) {
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
    if (control) {
        // A trigger's number at its start cell; a key naming no trigger sends nothing.
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) {
            if (cell >= m_cells)
                return;
            const auto it = m_triggerNumbers.find(key);
            m_bytes[cell] = it == m_triggerNumbers.end() ? 0 : it->second;
        });
        return;
    }
    channelBytes(c, 0);
}

void Compiler::channelBytes(const RawChan& c, unsigned position) {
    // Levels shorter than the cell count leave the rest of the cells at 0, and longer ones are cut
    // at m_cells.
    const std::size_t n = std::min<std::size_t>(m_levels.size(), m_cells);
    std::fill(m_bytes.begin() + static_cast<std::ptrdiff_t>(n), m_bytes.end(), 0);
    // With noCurves a default ChannelCurves is used and no curve is fetched for the channel.
    const ChannelCurves curves = m_options.noCurves ? ChannelCurves{} : m_curves(c);
    const CurveTable* curve = curves.tables[position].get();
    const bool grb = c.h_GRB != 0;
    // Whole arrays at once; the bytes are what channelByte gives, as live output sends them.
    std::uint8_t* out = m_bytes.data();
    const std::span<const float> levels = m_levels.first(n);
    if (c.h_RGB == 0) {
        levelBytes(levels, out);
    } else {
        // Cells with a level but no colour take the channel's fixed colour. For example, with 100
        // levels and 60 colours, cells 60..99 use wireComponent(c.color, ...).
        const std::size_t coloured = std::min(n, m_colors.size());
        componentBytes(levels.first(coloured), m_colors.first(coloured), wireShift(grb, position), out);
        const std::uint32_t fixed = wireComponent(c.color, grb, position);
        for (std::size_t i = coloured; i < n; ++i)
            out[i] = componentByte(levels[i], fixed);
    }
    // The curve maps bytes after the conversion, as curvedByte does for live output.
    if (curve)
        for (std::size_t i = 0; i < n; ++i)
            out[i] = (*curve)[out[i]];
}

void Compiler::blocks() {
    // "<Block>" start "-" 50 x "XX," "</Block>\n", made in the writer's buffer
    constexpr std::size_t kLineMost = 7 + 10 + 1 + kCellsPerBlock * 3 + 9 + 4;
    // One text line per block of kCellsPerBlock cells, each beginning with its start cell; the
    // last block may be shorter.
    for (std::uint32_t start = 0; start < m_cells; start += kCellsPerBlock) {
        const std::uint32_t end = std::min(m_cells, start + kCellsPerBlock);
        // kLineMost reserves the longest possible line. The extra four bytes leave room for the
        // zero that each four-byte hex copy writes past its three characters.
        m_out.rawInPlace(kLineMost, [&](char* p) {
            static_assert(compiled::kBlock == "Block");
            std::memcpy(p, "<Block>", 7);
            p += 7;
            // Ten characters are enough because a uint32 has at most ten digits.
            p = std::to_chars(p, p + 10, start).ptr;
            *p++ = '-';
            for (std::uint32_t i = start; i < end; ++i) {
                // Four bytes are copied but the pointer moves only three, so each zero is
                // overwritten by the next entry, and the last by "</Block>".
                std::memcpy(p, kHex.text[m_bytes[i]], 4);
                p += 3;
            }
            std::memcpy(p, "</Block>\n", 9);
            // The returned end tells the writer how many of the reserved bytes were used.
            return p + 9;
        });
    }
}

// ChanInfo reads "name, kind", for example "Tree, RGB-G".
void Compiler::channelData(std::string_view name, std::string_view kind, std::uint32_t number) {
    m_out.startTag(compiled::kChannel);
    std::string info(name);
    info.append(", ").append(kind);
    m_out.text(compiled::kChanInfo, info);
    m_out.number(compiled::kChannelNumber, number);
    m_out.startTag(compiled::kLevels);
    blocks();
    m_out.endTag(compiled::kLevels);
    m_out.endTag(compiled::kChannel);
}

// Runs after each Channel element and advances progress by one. A cancel is checked first and
// gives a failure flagged true; a write error gives one flagged false.
std::expected<void, CompileFailure> Compiler::channelDone() {
    m_progress.step(++m_done);
    if (m_progress.cancelled())
        return std::unexpected(CompileFailure{std::string(kExportCancelled), true});
    if (m_out.failed())
        return std::unexpected(CompileFailure{std::string(kExportWriteFailed), false});
    return {};
}

// For a COM record the port must be listed in comPorts. The 0xFFFF check rejects numbers the
// 16-bit cast would alias onto another port; for example, 65539 would look up port 3.
std::expected<void, CompileFailure> Compiler::universe(const UniverseRecord& u) {
    const bool control = u.h_Universe == kTriggerUniverse;
    m_out.startTag(compiled::kUniverse);
    m_out.number(compiled::kUniverseNumber, u.h_Universe);
    if (control) {
        m_out.text(compiled::kTransport, compiled::kControlTransport);
    } else if (u.h_Transport == kTransportCom) {
        const ComPort* port = m_src.comPorts.find(static_cast<std::uint16_t>(u.h_Comport));
        if (!port || u.h_Comport > 0xFFFF)
            return std::unexpected(CompileFailure{withNumber(kComPortMissing, u.h_Comport), false});
        m_out.text(compiled::kTransport, compiled::kComTransport);
        m_out.number(compiled::kComPort, u.h_Comport);
        m_out.text(compiled::kBaud, compiled::baudWord(port->baud));
        m_out.text(compiled::kParity, port->parity ? compiled::kMarkParity : compiled::kNoParity);
        m_out.text(compiled::kStop, port->stop ? compiled::kTwoStopBits : compiled::kOneStopBit);
        // RENARD_USB writes the protocol and then the record's FTDI serial. Other COM protocols
        // write the kUnused serial first, then the protocol.
        if (u.h_Protocol == kProtocolRenardUsb) {
            m_out.text(compiled::kProtocol, compiled::protocolWord(TransportCode::Com, Protocol::RenardUsb));
            m_out.text(compiled::kSerialNumber, u.h_FTDI_SerialNumber);
        } else {
            m_out.text(compiled::kSerialNumber, compiled::kUnused);
            m_out.text(compiled::kProtocol, compiled::protocolWord(TransportCode::Com, u.h_Protocol));
        }
    } else {
        const bool ethernet = u.h_Transport == kTransportEthernet;
        const TransportCode transport = ethernet ? TransportCode::Ethernet : TransportCode::UsbDmx;
        m_out.text(compiled::kTransport, compiled::transportWord(transport));
        m_out.number(compiled::kComPort, 0);
        m_out.text(compiled::kBaud, compiled::kUnused);
        m_out.text(compiled::kParity, compiled::kUnused);
        m_out.text(compiled::kStop, compiled::kUnused);
        m_out.text(compiled::kProtocol, compiled::protocolWord(transport, u.h_Protocol));
        // Ethernet writes kUnused as the serial number, and USB-DMX writes the record's FTDI
        // serial.
        m_out.text(compiled::kSerialNumber, ethernet ? compiled::kUnused : std::string_view(u.h_FTDI_SerialNumber));
    }
    m_out.number(compiled::kMultiDmxGroup, u.h_MultiDmxGroup);
    m_out.number(compiled::kChannelCount, u.h_NumChannelsToWork());
    m_out.startTag(compiled::kChannels);
    // Empty or unknown keys are skipped slot by slot. An RGB channel writes three Channel elements
    // numbered controllerChannel, +1 and +2, then skips its next two slots.
    for (std::size_t s = 0; s < u.channelKeys.size(); ++s) {
        const RawChan* c = u.channelKeys[s] ? m_src.channels.findByKey(u.channelKeys[s]) : nullptr;
        if (!c)
            continue;
        prepareChannel(*c);
        // On the trigger universe every channel is written as a single channel, even one flagged
        // RGB.
        if (control || c->h_RGB == 0) {
            singleBytes(*c, control);
            channelData(c->name, "Normal", c->controllerChannel);
            if (auto r = channelDone(); !r)
                return r;
            continue;
        }
        static constexpr std::string_view kKinds[] = {"RGB-R", "RGB-G", "RGB-B"};
        for (unsigned k = 0; k < 3; ++k) {
            channelBytes(*c, k);
            channelData(c->name, kKinds[k], c->controllerChannel + k);
            if (auto r = channelDone(); !r)
                return r;
        }
        s += 2;
    }
    m_out.endTag(compiled::kChannels);
    m_out.endTag(compiled::kUniverse);
    return {};
}

// Slot s goes to universe h_Universe + s / kE131UniverseChannels with channel number s - first +
// 1. Each slot gets its own Channel element, so an RGB channel appears once for each slot it
// fills.
std::expected<void, CompileFailure> Compiler::multiDmxUniverse(const UniverseRecord& u) {
    const std::size_t n = u.channelKeys.size();
    GuidKey runKey = 0;
    unsigned runPosition = 0;
    for (std::size_t first = 0; first < n; first += kE131UniverseChannels) {
        const std::size_t last = std::min(n, first + kE131UniverseChannels);
        m_out.startTag(compiled::kUniverse);
        m_out.number(compiled::kUniverseNumber, static_cast<std::uint32_t>(u.h_Universe + first / kE131UniverseChannels));
        m_out.text(compiled::kTransport, compiled::kEthernetTransport);
        m_out.number(compiled::kComPort, 0);
        m_out.text(compiled::kBaud, compiled::kUnused);
        m_out.text(compiled::kParity, compiled::kUnused);
        m_out.text(compiled::kStop, compiled::kUnused);
        m_out.text(compiled::kProtocol, compiled::protocolWord(TransportCode::Ethernet, Protocol::E131));
        m_out.text(compiled::kSerialNumber, compiled::kUnused);
        m_out.number(compiled::kChannelCount, static_cast<std::uint32_t>(last - first));
        m_out.startTag(compiled::kChannels);
        for (std::size_t s = first; s < last; ++s) {
            const GuidKey key = u.channelKeys[s];
            // An RGB channel fills three slots in a row: red, green, blue on the wire.
            runPosition = key != 0 && key == runKey ? runPosition + 1 : 0;
            runKey = key;
            const RawChan* c = key ? m_src.channels.findByKey(key) : nullptr;
            if (!c)
                continue;
            prepareChannel(*c);
            if (c->h_RGB == 0)
                singleBytes(*c, false);
            else
                channelBytes(*c, runPosition % 3);
            // The kind is always "Normal" here; the component shows only in the bytes.
            channelData(c->name, "Normal", static_cast<std::uint32_t>(s - first + 1));
            if (auto r = channelDone(); !r)
                return r;
        }
        m_out.endTag(compiled::kChannels);
        m_out.endTag(compiled::kUniverse);
    }
    return {};
}

// The trigger limit is checked first, then the progress total is set, the header is written and
// each written record follows in table order. Any failure returns at once and leaves the closing
// tags unwritten.
std::expected<void, CompileFailure> Compiler::run() {
    if (m_src.triggers.triggers().size() > kMaxCompiledTriggers)
        return std::unexpected(CompileFailure{std::string(kTooManyTriggers), false});
    m_progress.begin("Compiling for Show", countChannelData());
    header();
    m_out.startTag(compiled::kUniverses);
    for (const UniverseRecord& u : m_src.universes.records()) {
        if (!isWritten(u))
            continue;
        auto r = isMultiDmxE131(u) ? multiDmxUniverse(u) : universe(u);
        if (!r)
            return r;
    }
    m_out.endTag(compiled::kUniverses);
    m_out.endTag(compiled::kRoot);
    return {};
}

} // namespace

// Appends to the full name; for example "show.xml" becomes "show.xml.sha256".
std::filesystem::path checksumFileOf(const std::filesystem::path& file) {
    std::filesystem::path out = file;
    out += ".sha256";
    return out;
}

std::expected<CompileResult, CompileFailure> compileOutputSequence(const CompileSource& source,
                                                                   const CompileOptions& options,
                                                                   const std::filesystem::path& file,
                                                                   Progress& progress) {
    // Checked before the file is opened, so too many triggers leave no file behind.
    if (source.triggers.triggers().size() > kMaxCompiledTriggers)
        return std::unexpected(CompileFailure{std::string(kTooManyTriggers), false});
    XmlWriter out(file);
    if (!out.open())
        return std::unexpected(CompileFailure{withText(kExportOpenFailed, file.string()), false});
    Sha256Thread hash;
    CompileResult result;
    // Every written piece is hashed and counted as it goes, so the checksum and byte count cover
    // exactly what reaches the file.
    out.observeWrites([&](std::string_view piece) {
        hash.update(piece);
        result.bytes += piece.size();
    });
    Compiler compiler(source, options, out, progress);
    const auto ran = compiler.run();
    progress.end();
    if (!ran) {
        // On failure or cancel the partial output is dropped.
        out.discard();
        return std::unexpected(ran.error());
    }
    // The file is complete in its temporary name; its checksum is final once the last
    // buffer went out, so both can be put in place one after the other.
    if (!out.close())
        return std::unexpected(CompileFailure{std::string(kExportWriteFailed), false});
    result.sha256 = Sha256::hex(hash.finish());
    AtomicFile sum(checksumFileOf(file));
    // If the checksum file cannot be written, the finished output is removed as well, so no output
    // is left without its checksum.
    if (!sum.open() || !sum.write(sha256sumLine(result.sha256, file.filename().string())) || !sum.commit()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return std::unexpected(CompileFailure{std::string(kExportWriteFailed), false});
    }
    // The counts and curve messages are read only after a successful run; the curve messages were
    // gathered when the constructor read the curve files.
    result.universes = compiler.universeCount();
    result.channels = compiler.channelsWritten();
    result.curveMessages = compiler.takeCurveMessages();
    return result;
}

} // namespace vxo
