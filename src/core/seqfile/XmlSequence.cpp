#include "seqfile/XmlSequence.h"

#include "editor/Renderer.h"
#include "kit/XmlReader.h"
#include "seqfile/SequenceFile.h"
#include "seqfile/TableXml.h"
#include "seqfile/XmlSequenceParts.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "store/RecordHandle.h"
#include "store/StoreFiles.h"
#include "store/StoreMaintenance.h"
#include "support/DateTime.h"
#include "support/Files.h"
#include "support/Progress.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace vxo {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct SplitResult {
    bool effectsSection = false; // a line of its own opened RawEffects
    bool effectsClosed = false;  // and one closed it: the effects were not cut short
    std::uint64_t effectLines = 0;
};

// Copies the sequence into the working file without its RawEffects element, whose lines go to
// the effects file (only when they are wanted: otherwise they are read past, never kept).
// Marker lines are compared without their surrounding blanks, so indented files and CR-LF
// line ends split too; whatever follows the effects goes on into the working file.
std::optional<SplitResult> splitSequenceFile(const fs::path& source, const fs::path& working,
                                             const fs::path& effects, bool keepEffects, Progress& progress) {
    std::ifstream in(source, std::ios::binary);
    std::ofstream work(working, std::ios::binary | std::ios::trunc);
    std::ofstream effectLines(effects, std::ios::binary | std::ios::trunc);
    if (!in || !work || !effectLines)
        return std::nullopt;
    std::error_code ec;
    progress.begin("Loading Sequence", fs::file_size(source, ec));
    SplitResult result;
    bool inEffects = false;
    std::string line;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    while (std::getline(in, line)) {
        bytes += line.size() + 1;
        if (++lines % 5000 == 0)
            progress.step(bytes);
        const std::string_view t = trimmed(line);
        if (!inEffects) {
            if (equalsIgnoringCase(t, "<RawEffects>")) {
                inEffects = true;
                result.effectsSection = true;
                continue;
            }
            work << line << '\n';
        } else if (equalsIgnoringCase(t, "</RawEffects>")) {
            inEffects = false;
            result.effectsClosed = true;
        } else if (keepEffects && !t.empty()) {
            effectLines << line << '\n';
            ++result.effectLines;
        }
    }
    if (inEffects)
        work << "</VXOdata>\n"; // cut short inside the effects: the rest of the document is whole
    progress.end();
    work.close();
    effectLines.close();
    if (in.bad() || !work || !effectLines)
        return std::nullopt;
    return result;
}

// Adds the effects of /VXOdata/RawEffects to the store. The error is the message to show.
std::optional<std::string_view> loadEffects(XmlReader& xml, EffectStore& store, Progress& progress) {
    if (!xml.select("/VXOdata/RawEffects"))
        return std::nullopt;
    const std::size_t total = xml.childCount();
    char title[64];
    std::snprintf(title, sizeof title, "Total Elements to Process %zu", total);
    progress.begin(title, total);
    for (std::size_t i = 1;; ++i) {
        if (!xml.select("/VXOdata/RawEffects/EffectData[" + std::to_string(i) + "]"))
            break;
        if (i % 500 == 0)
            progress.step(i);
        const auto effect = decodeXmlEffect(xml.text());
        if (!effect)
            continue;
        const int r = store.addEffect(*effect);
        if (r != kStoreOk && r != kStoreDuplicate)
            return kEffectsNotStored;
    }
    progress.end();
    return std::nullopt;
}

// The effect lines in chunks, each wrapped into a document of its own: the whole list of a
// large sequence never has to be held as one parsed document.
std::optional<std::string_view> loadEffectChunks(const fs::path& effectsFile, const fs::path& chunkFile,
                                                 EffectStore& store, Progress& progress) {
    std::ifstream in(effectsFile, std::ios::binary);
    if (!in)
        return kUnableToOpenEffectsFile2;
    XmlReader xml;
    std::string line;
    for (bool more = true; more;) {
        std::ofstream chunk(chunkFile, std::ios::binary | std::ios::trunc);
        if (!chunk)
            return kUnableToOpenEffectsFile3;
        chunk << "<VXOdata>\n<RawEffects>\n";
        std::size_t lines = 0;
        while (lines < kEffectLinesPerChunk && std::getline(in, line)) {
            chunk << line << '\n';
            ++lines;
        }
        more = lines == kEffectLinesPerChunk;
        chunk << "</RawEffects>\n</VXOdata>\n";
        chunk.close();
        if (!chunk)
            return kUnableToOpenEffectsFile3;
        if (lines == 0)
            break;
        if (xml.parseFile(chunkFile) != 0)
            return kUnableToParseEffects;
        if (auto error = loadEffects(xml, store, progress))
            return error;
    }
    if (in.bad())
        return kUnableToOpenEffectsFile2;
    return std::nullopt;
}

// Copies a file through a temporary beside the target, then reads both back and compares.
bool copyAndVerify(const fs::path& from, const fs::path& to) {
    std::array<char, 1 << 16> a{};
    std::array<char, 1 << 16> b{};
    {
        std::ifstream in(from, std::ios::binary);
        AtomicFile out(to);
        if (!in || !out.open())
            return false;
        while (in) {
            in.read(a.data(), a.size());
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n > 0 && !out.write(std::string_view(a.data(), n)))
                return false;
        }
        if (in.bad() || !out.commit())
            return false;
    }
    std::ifstream x(from, std::ios::binary);
    std::ifstream y(to, std::ios::binary);
    if (!x || !y)
        return false;
    while (x && y) {
        x.read(a.data(), a.size());
        y.read(b.data(), b.size());
        if (x.gcount() != y.gcount() ||
            !std::equal(a.begin(), a.begin() + x.gcount(), b.begin(), b.begin() + y.gcount()))
            return false;
    }
    return !x.bad() && !y.bad() && x.eof() && y.eof();
}

// Every active channel the render cache did not fill is rendered from its effects. Called once
// every channel, member list and effect is in place, with the store open.
void renderChannelsNotInCache(Session& session, EffectStore& store, const std::vector<bool>& fromCache) {
    Renderer renderer(session, store);
    ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        if (!c.active || (i < fromCache.size() && fromCache[i]))
            continue;
        // Members are visited on their own, so a member the cache filled stays as it was.
        renderer.renderChannelOnly(c);
        if (c.pixelPlane)
            renderer.renderPixelPlane(c);
    }
}

class XmlImport {
public:
    XmlImport(Session& session, EffectStore& store, Progress& progress, const fs::path& file,
              const XmlImportOptions& options)
        : m_session(session), m_store(store), m_progress(progress), m_file(file), m_options(options) {
        m_session.flags().loading = true;
        const fs::path folder = session.sequenceFolder();
        m_working = folder / kXmlWorkingFile;
        m_effects = folder / kXmlEffectsFile;
        m_chunk = folder / kXmlEffectsChunkFile;
    }

    // Every way out clears the loading flag and takes the work files away.
    ~XmlImport() {
        m_progress.end();
        m_session.flags().loading = false;
        for (const fs::path& p : {m_working, m_effects, m_chunk}) {
            std::error_code ec;
            fs::remove(p, ec);
        }
    }

    XmlImport(const XmlImport&) = delete;
    XmlImport& operator=(const XmlImport&) = delete;

    bool run();

private:
    bool fail(std::string_view message) {
        m_batch.reset(); // undoes what the import wrote to the store
        // The store is as it was, so the copies kept aside for the refill are not needed.
        for (const fs::path& copy : m_copies) {
            std::error_code ec;
            fs::remove(copy, ec);
        }
        abandonLoad(m_session, m_store);
        m_session.prompts().message(message);
        return false;
    }
    bool keepStoreCopies();
    bool openStore();

    Session& m_session;
    EffectStore& m_store;
    Progress& m_progress;
    fs::path m_file;
    XmlImportOptions m_options;
    fs::path m_working;
    fs::path m_effects;
    fs::path m_chunk;
    std::optional<EffectStore::Batch> m_batch;
    std::vector<fs::path> m_copies; // the database files copied aside before a refill
};

// Before the effects database is refilled, each of its files is copied aside under a dated
// name and the copy compared with the original; any failure leaves everything as it was.
bool XmlImport::keepStoreCopies() {
    if (m_store.isOpen())
        m_store.close(); // folds the write-ahead log into the data file
    m_session.setStoreOpen(false);
    const LocalTime now = m_session.clock().now();
    const std::string stamp =
        "_" + std::to_string(dayNumber(now)) + "_" + std::to_string(now.secondsSinceMidnight()) + ".OldDat";
    const fs::path& folder = m_session.sequenceFolder();
    for (const RecordType& type : recordTypes()) {
        const fs::path dat = storeDataFile(folder, m_session.baseName(), type);
        std::error_code ec;
        if (!fs::exists(dat, ec))
            continue;
        const fs::path copy = folder / (m_session.baseName() + "_" + std::string(type.name) + stamp);
        m_copies.push_back(copy);
        if (!copyAndVerify(dat, copy))
            return false;
        // A log left by a crash holds records the data file lacks: it goes along.
        const fs::path wal = dat.string() + "-wal";
        if (fs::exists(wal, ec)) {
            m_copies.push_back(copy.string() + "-wal");
            if (!copyAndVerify(wal, m_copies.back()))
                return false;
        }
    }
    return true;
}

bool XmlImport::openStore() {
    if (m_options.rebuildIndex && m_store.isOpen()) {
        m_store.close();
        m_session.setStoreOpen(false);
    }
    if (!(m_session.storeOpen() && m_store.isOpen())) {
        if (!m_store.open(m_session.sequenceFolder(), m_session.baseName(), m_progress,
                          m_options.rebuildIndex))
            return false;
        m_session.setStoreOpen(true);
    }
    RecordHandle(m_store, "DICTIONARY").deleteAll();
    upgradeOldEffects(m_store, m_session.prompts(), m_progress);
    return true;
}

bool XmlImport::run() {
    Session& s = m_session;
    MyDocument& doc = s.document();
    s.flags().modified = false;
    doc.reset();
    s.channels().clear();
    s.tables().clear();

    const auto split = splitSequenceFile(m_file, m_working, m_effects, m_options.effectsFromFile, m_progress);
    if (!split)
        return fail(kUnableToOpenSequence);
    XmlReader xml;
    if (xml.parseFile(m_working) != 0)
        return fail(kUnableToOpenSequence);
    if (!xml.select("/VXOdata"))
        return fail(kNotAVxoXmlFile);
    const auto version = xml.textAt("/VXOdata/Version");
    if (!version)
        return fail(kVersionMissing);
    doc.Version = xmlvalue::asInteger(*version);
    // These backups cannot be read: refuse them before the store is touched, so the database
    // the user has stays whole.
    if (m_options.effectsFromFile && doc.Version <= 1)
        return fail(kVersion1Backup);
    if (m_options.effectsFromFile && doc.Version == 2)
        return fail(kVersion2Backup);
    // Effects cut short would replace the whole database with a part of it.
    if (m_options.effectsFromFile && split->effectsSection && !split->effectsClosed)
        return fail(kEffectsNotStored);

    doc.sequencePath = m_file.string();
    doc.sequenceLoaded = true;
    if (const auto sync = xml.textAt("/VXOdata/SaveGuidSyncIDForLoadingOutPutRGB"))
        doc.renderCacheSyncId = xmlvalue::asKey(*sync);

    if (m_options.effectsFromFile && !keepStoreCopies())
        return fail(kStoreCopyFailed);
    if (!openStore())
        return fail(kUnableToOpenSequence);

    // Everything the import writes to the store is one transaction: a failure on the way
    // rolls it back and the database is as it was before the import.
    m_batch.emplace(m_store);
    if (m_options.effectsFromFile) {
        if (m_store.deleteAllRecords(RecordKind::Effect) != kStoreOk ||
            m_store.deleteAllRecords(RecordKind::OldEffects) != kStoreOk)
            return fail(kEffectsNotStored);
        // Effects not on lines of their own stayed in the working document.
        const auto error = split->effectsSection ? loadEffectChunks(m_effects, m_chunk, m_store, m_progress)
                                                 : loadEffects(xml, m_store, m_progress);
        if (error)
            return fail(*error);
    }

    readDocData(xml, doc);
    if (const auto abort = readRawChannels(xml, s, m_options.maxCells))
        return fail(*abort);
    finishChannels(s, m_store, doc.Version < 4);
    const std::vector<bool> fromCache = readRenderCache(s.sequenceFolder() / kRenderCacheFile,
                                                        doc.renderCacheSyncId, s.channels(), s.prompts());
    renderChannelsNotInCache(s, m_store, fromCache);
    for (const std::string& message : readTablesXml(xml, s.tables(), s.channels(), doc))
        s.prompts().message(message);

    if (!m_batch->commit())
        return fail(kEffectsNotStored);
    m_batch.reset();
    s.flags().modified = false;
    return true;
}

} // namespace

std::optional<EffectData> decodeXmlEffect(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const GuidKey key = xmlvalue::asKey(text.substr(0, comma));
    if (key == 0)
        return std::nullopt;
    // Writers of this form put out up to 254 bytes; what lies past the record is dropped.
    constexpr std::size_t kMaxBytes = 254;
    EffectData::Bytes bytes{};
    const std::string_view hex = text.substr(comma + 1);
    for (std::size_t n = 0; n < kMaxBytes && 2 * n + 1 < hex.size(); ++n) {
        const int hi = hexDigit(hex[2 * n]);
        const int lo = hexDigit(hex[2 * n + 1]);
        if (hi < 0 || lo < 0)
            break;
        if (n < bytes.size())
            bytes[n] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    EffectData effect = EffectData::fromBytes(bytes);
    if (effect.E_Guid != key)
        return std::nullopt;
    return effect;
}

bool importXmlSequence(Session& session, EffectStore& store, Progress& progress, const fs::path& file,
                       const XmlImportOptions& options) {
    if (session.document().sequenceLoaded) {
        session.prompts().message(kSequenceAlreadyLoaded);
        return false;
    }
    if (!session.activateSequenceFolder(file.string()))
        return false;
    XmlImport run(session, store, progress, file, options);
    return run.run();
}

} // namespace vxo
