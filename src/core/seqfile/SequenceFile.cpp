#include "seqfile/SequenceFile.h"

#include "model/EffectData.h"
#include "model/MemberLimit.h"
#include "seqfile/Blocks.h"
#include "seqfile/ChannelBlock.h"
#include "seqfile/DocumentBlock.h"
#include "seqfile/TableBlocks.h"
#include "seqfile/XmlSequence.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "store/RecordHandle.h"
#include "store/StoreCopy.h"
#include "store/StoreFiles.h"
#include "store/StoreMaintenance.h"
#include "support/Bytes.h"
#include "support/DateTime.h"
#include "support/Progress.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>

namespace vxo {

namespace {

std::string loadError(std::string_view what) {
    std::string s(kLoadReadError);
    if (!what.empty())
        s.append(" - ").append(what);
    return s;
}

std::string_view tableReadError(std::uint8_t type) {
    switch (type) {
    case kTemplateBlock:
        return "Template Data";
    case kViewGroupBlock:
        return "View Group Data";
    case kComPortBlock:
        return "Com Port Data";
    case kXmitBlock:
        return "Xmit Data";
    case kTriggerBlock:
        return "Trigger Data";
    case kMouthPositionBlock:
        return "Mouth Position Data";
    case kMouthChannelBlock:
        return "Mouth Channel Data";
    case kVideoStartBlock:
        return "VideoStart Data";
    case kStickyBlock:
        return "Sticky Data";
    default:
        return "Unknown Block Header Type";
    }
}

std::string_view tableSaveError(std::uint8_t type) {
    switch (type) {
    case kTemplateBlock:
        return "Unable to Save Sequence - Templates";
    case kViewGroupBlock:
        return "Unable to Save Sequence - View Groups";
    case kComPortBlock:
        return "Unable to Save Sequence - Com Ports";
    case kXmitBlock:
        return "Unable to Save Sequence - Xmit Data";
    case kTriggerBlock:
        return "Unable to Save Sequence - Triggers";
    case kMouthPositionBlock:
        return "Unable to Save Sequence - Mouth Positions";
    case kMouthChannelBlock:
        return "Unable to Save Sequence - Mouth Channels";
    case kVideoStartBlock:
        return "Unable to Save Sequence - Video";
    case kStickyBlock:
        return "Unable to Save Sequence - Sticky";
    default:
        return kUnableToSave;
    }
}

constexpr std::string_view kStoreRecordNames[] = {"EFFECT", "DICTIONARY", "EFFECTS"};

// A stated record length below the record size is zero-filled; one beyond the payload is bad.
std::optional<EffectData> decodeEffectPayload(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4)
        return std::nullopt;
    const std::uint32_t stated = loadLE<std::uint32_t>(payload.data());
    if (stated > payload.size() - 4)
        return std::nullopt;
    EffectData::Bytes bytes{};
    std::memcpy(bytes.data(), payload.data() + 4, std::min<std::size_t>(stated, EffectData::kSize));
    return EffectData::fromBytes(bytes);
}

// Keeps one master lighting channel, creates it when missing and renumbers the display order.
void endOfChannels(Session& session, bool& masterSeen) {
    ChannelTable& channels = session.channels();
    RawChan* kept = nullptr;
    bool keptHadEffects = false;
    bool anyEffects = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        if (c.h_LightingSegment != 1 || !c.active)
            continue;
        masterSeen = true;
        const bool hasEffects = c.ChanEffects.count() > 0;
        anyEffects = anyEffects || hasEffects;
        if (!kept) {
            kept = &c;
            keptHadEffects = hasEffects;
            continue;
        }
        if (!anyEffects) {
            c.active = 0;
        } else if (!keptHadEffects) {
            kept->active = 0;
            kept = &c;
            keptHadEffects = hasEffects;
        }
    }
    channels.reserveKeys(session.keys());
    if (!masterSeen) {
        if (channels.size() >= ChannelTable::kMaxChannels) {
            session.prompts().message(kChannelLimitMessage);
        } else {
            channels.ensureMasterLighting(session.keys(), session.document().numberOfTimeCells());
            session.flags().modified = true;
            masterSeen = true;
        }
    }
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i].displayOrder = static_cast<std::uint32_t>(i);
}

struct LoadAbort {
    std::string message;
};

// Steps through the blocks from where the reader stands, with a progress bar told every few
// blocks. A bad header or a read error ends the walk and leaves the abort to report.
class BlockWalk {
public:
    BlockWalk(BlockFileReader& reader, Progress& progress, std::string_view title, std::uint64_t stepEvery,
              std::string_view readErrorPart)
        : m_reader(reader), m_progress(progress), m_stepEvery(stepEvery), m_readErrorPart(readErrorPart) {
        progress.begin(title, reader.fileSize());
    }

    // True when the reader stands on the next block.
    bool next() {
        switch (m_reader.next()) {
        case BlockFileReader::Status::Ok:
            break;
        case BlockFileReader::Status::End:
            return false;
        case BlockFileReader::Status::BadHeader:
            failure = LoadAbort{loadError("Bad Header")};
            return false;
        case BlockFileReader::Status::ReadError:
            failure = LoadAbort{loadError(m_readErrorPart)};
            return false;
        }
        if (++m_blocks % m_stepEvery == 0)
            m_progress.step(m_blocks);
        return true;
    }

    std::optional<LoadAbort> failure;

private:
    BlockFileReader& m_reader;
    Progress& m_progress;
    std::uint64_t m_stepEvery;
    std::string_view m_readErrorPart;
    std::uint64_t m_blocks = 0;
};

// Reads the blocks up to the first effect block. Returns an empty optional on success.
std::optional<LoadAbort> readBlocks(Session& session, BlockFileReader& reader, Progress& progress) {
    MyDocument& doc = session.document();
    bool masterSeen = false;
    bool endSeen = false;
    // Members are written right after their parent: more of them than the parent's list keeps
    // means a file saved before the limit was checked lost them from the list.
    GuidKey parentKey = 0;
    std::size_t membersWritten = 0;
    auto checkMembers = [&] {
        const RawChan* parent = parentKey ? session.channels().findByKey(parentKey) : nullptr;
        if (parent && membersWritten > parent->members.memberCount())
            session.prompts().message(membersLostMessage(parent->name, membersWritten, parent->cellCount));
        parentKey = 0;
        membersWritten = 0;
    };
    BlockWalk walk(reader, progress, "Loading Sequence", 500, "");
    while (walk.next()) {
        const auto& h = reader.header();
        const auto payload = reader.payload();
        if (h.type == kEffectBlock)
            break;
        switch (h.type) {
        case kDocumentBlock: {
            // The document's own fields; the flags that belong to this process stay.
            const std::string path = doc.sequencePath;
            const bool loaded = doc.sequenceLoaded;
            if (!decodeDocumentBlock(payload, doc))
                return LoadAbort{loadError("Document Data")};
            doc.sequencePath = path;
            doc.sequenceLoaded = loaded;
            break;
        }
        case kChannelBlock: {
            std::string limit;
            std::uint32_t cells = doc.h_SizeOfDataArrayForAudioAndOutput;
            RawChan* c = decodeChannelBlock(payload, session.channels(), cells, &limit);
            doc.h_SizeOfDataArrayForAudioAndOutput = cells;
            if (!c) {
                if (!limit.empty())
                    session.prompts().message(limit);
                return LoadAbort{loadError("Channel Data")};
            }
            if (c->h_PixelPlaneSubPixelOrder > 0) {
                ++membersWritten;
            } else {
                checkMembers();
                parentKey = c->pixelPlane && c->hasMemberList ? c->key : 0;
            }
            break;
        }
        case kEndOfChannelsBlock:
            checkMembers();
            endOfChannels(session, masterSeen);
            endSeen = true;
            break;
        default:
            if (h.type < kTemplateBlock || h.type > kStickyBlock)
                return LoadAbort{loadError("Unknown Block Header Type")};
            if (!decodeTableBlock(h.type, payload, session.tables(), session.channels(), doc))
                return LoadAbort{loadError(tableReadError(h.type))};
        }
    }
    if (walk.failure)
        return walk.failure;
    if (!endSeen)
        endOfChannels(session, masterSeen); // a file cut short still gets its master channel
    progress.end();
    return std::nullopt;
}

// Refills the EFFECT records from the file's effect blocks, inside the caller's transaction:
// the old records go only when the whole file was read and the transaction commits.
std::optional<LoadAbort> effectsFromFile(EffectStore& store, BlockFileReader& reader, Progress& progress,
                                         std::uint64_t& added) {
    if (store.deleteAllEffects() != kStoreOk)
        return LoadAbort{loadError("Regeneration of DataBase")};
    BlockWalk walk(reader, progress, "Regenerating Effects", 5000, "Regeneration of DataBase");
    while (walk.next()) {
        if (reader.header().type != kEffectBlock)
            continue;
        const auto effect = decodeEffectPayload(reader.payload());
        if (!effect)
            return LoadAbort{loadError("Regeneration of DataBase")};
        const int r = store.addEffect(*effect);
        if (r != kStoreOk && r != kStoreDuplicate)
            return LoadAbort{loadError("Regeneration of DataBase")};
        added += r == kStoreOk ? 1 : 0;
    }
    if (walk.failure)
        return walk.failure;
    progress.end();
    reader.rewind();
    return std::nullopt;
}

void deleteStoreIndexes(const Session& session) {
    for (std::string_view name : kStoreRecordNames) {
        std::error_code ec;
        std::filesystem::path idx = session.storeFile(name);
        idx += ".idx";
        std::filesystem::remove(idx, ec);
    }
}

// Opens the store bound to the sequence and empties its word list (rebuilt on demand).
bool openStore(Session& session, EffectStore& store, Progress& progress, bool rebuild) {
    if (!(session.storeOpen() && store.isOpen())) {
        if (!store.open(session.sequenceFolder(), session.baseName(), progress, rebuild))
            return false;
        session.setStoreOpen(true);
    }
    RecordHandle(store, "DICTIONARY").deleteAll();
    return true;
}

bool loadBinary(Session& session, EffectStore& store, Progress& progress, const std::string& path,
                OpenVariant variant) {
    MyDocument& doc = session.document();
    if (doc.sequenceLoaded) {
        session.prompts().askYesNo(kSequenceAlreadyLoaded);
        return false;
    }
    session.flags().loading = true;
    session.flags().modified = false;
    doc.reset();
    session.channels().clear();
    session.tables().clear();

    BlockFileReader reader;
    if (!reader.open(path)) {
        session.flags().loading = false;
        abandonLoad(session, store);
        session.prompts().message(kUnableToOpenSequence);
        return false;
    }
    if (variant == OpenVariant::RebuildIndex)
        deleteStoreIndexes(session);
    doc.sequencePath = path;
    doc.sequenceLoaded = true;

    // A sequence copied without its database gets one from the effects its file carries.
    std::error_code ec;
    const bool storeMissing =
        !store.isOpen() &&
        !std::filesystem::exists(
            storeDataFile(session.sequenceFolder(), session.baseName(), recordType(RecordKind::Effect)), ec);

    std::optional<LoadAbort> abort;
    if (!openStore(session, store, progress, variant == OpenVariant::RebuildIndex))
        abort = LoadAbort{loadError("Regeneration of DataBase")};
    if (!abort)
        upgradeOldEffects(store, session.prompts(), progress);
    std::uint64_t refilled = 0;
    {
        // Refill and read are one transaction: a file that fails anywhere leaves the store as
        // it was.
        std::optional<EffectStore::Batch> batch;
        if (!abort)
            batch.emplace(store);
        if (!abort && (variant == OpenVariant::EffectsFromFile || storeMissing))
            abort = effectsFromFile(store, reader, progress, refilled);
        if (!abort)
            abort = readBlocks(session, reader, progress);
        if (!abort && !batch->commit())
            abort = LoadAbort{loadError("Regeneration of DataBase")};
    }

    session.flags().loading = false;
    if (abort) {
        progress.end();
        abandonLoad(session, store);
        session.prompts().message(abort->message);
        return false;
    }
    if (storeMissing && variant != OpenVariant::EffectsFromFile && refilled > 0)
        session.prompts().message(std::string(kStoreMadeFromFile) + std::to_string(refilled) +
                                  std::string(kStoreMadeFromFileEnd));
    return true;
}

} // namespace

std::filesystem::path backupNameFor(const std::filesystem::path& sequencePath, int dayNumber, int seconds,
                                    int serial) {
    std::filesystem::path p = sequencePath;
    p += "." + std::to_string(dayNumber) + "_" + std::to_string(seconds);
    if (serial > 0)
        p += "_" + std::to_string(serial);
    p += ".vxo1";
    return p;
}

void abandonLoad(Session& session, EffectStore& store) {
    // Nothing half-loaded may be saved over a good file when the program closes, and the next
    // New or Open must not find this sequence's database still bound.
    session.document().reset();
    session.channels().clear();
    session.tables().clear();
    session.flags().modified = false;
    if (store.isOpen())
        store.close();
    session.setStoreOpen(false);
    session.unbindSequence();
}

bool openSequence(Session& session, EffectStore& store, Progress& progress, std::string_view path,
                  OpenVariant variant) {
    const auto parts = splitSequencePath(path);
    if (!parts) {
        session.prompts().message(kFileNameError);
        return false;
    }
    std::string ext = parts->extension;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext != "VXO") {
        session.prompts().message(kNotVxoFile);
        return false;
    }
    if (variant == OpenVariant::EffectsFromFile &&
        session.prompts().askYesNo(kEffectsFromFileQuestion) != Answer::Yes)
        return false;

    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) {
        session.prompts().message(kUnableToOpenVxo);
        return false;
    }
    char head[10] = {};
    in.read(head, sizeof head);
    if (in.gcount() < static_cast<std::streamsize>(sizeof head)) {
        session.prompts().message(kBadInitialHeader);
        return false;
    }
    in.close();
    if (std::memcmp(head, "<VXOdata>", 9) == 0) {
        XmlImportOptions options;
        options.effectsFromFile = variant == OpenVariant::EffectsFromFile;
        options.rebuildIndex = variant == OpenVariant::RebuildIndex;
        return importXmlSequence(session, store, progress, std::string(path), options);
    }
    if (head[0] != 'Z' || head[1] != 'Q') {
        session.prompts().message(kUnknownInitialHeader);
        return false;
    }
    if (session.document().sequenceLoaded) {
        session.prompts().askYesNo(kSequenceAlreadyLoaded);
        return false;
    }
    session.activateSequenceFolder(path);
    return loadBinary(session, store, progress, std::string(path), variant);
}

namespace {

// One effect block per cell that holds a key, channel after channel in table order, for the
// records the store holds. The records are read a few thousand channels' worth at a time in
// key order. False when a block could not be written or the store could not be read (the
// file would lack effects the store may still hold).
bool writeEffectBlocks(ChannelTable& channels, EffectStore& store, BlockFileWriter& writer) {
    constexpr std::size_t kRecordsAtOnce = std::size_t{1} << 16;
    using Payload = std::array<std::uint8_t, 4 + EffectData::kSize>;
    EffectStore::ReadScope reading(store);
    std::vector<EffectStore::WantedKey> wanted;
    std::vector<Payload> payloads;
    std::vector<std::uint8_t> held;
    for (std::size_t first = 0; first < channels.size();) {
        wanted.clear();
        std::size_t end = first;
        for (; end < channels.size(); ++end) {
            const RawChan& c = channels[end];
            if (!c.active)
                continue;
            if (!wanted.empty() && wanted.size() + c.ChanEffects.count() > kRecordsAtOnce)
                break;
            c.ChanEffects.forEach([&](std::uint32_t, GuidKey k) {
                wanted.push_back({k, static_cast<std::uint32_t>(wanted.size())});
            });
        }
        first = end;
        payloads.resize(wanted.size());
        held.assign(wanted.size(), 0);
        EffectStore::sortByKey(wanted);
        const int rc = store.readEffectsInOrder(wanted, [&](std::size_t i, const std::uint8_t* rec) {
            if (!rec)
                return; // effects the store does not hold are skipped
            Payload& p = payloads[wanted[i].tag];
            storeLE(p.data(), static_cast<std::uint32_t>(EffectData::kSize));
            std::memcpy(p.data() + 4, rec, EffectData::kSize);
            held[wanted[i].tag] = 1;
        });
        if (rc == kStoreIoError)
            return false;
        for (std::size_t i = 0; i < payloads.size(); ++i)
            if (held[i] && !writer.writeBlock(kEffectBlock, payloads[i]))
                return false;
    }
    return true;
}

// Writes the whole sequence into the writer; the error is the message to show.
std::optional<std::string_view> writeSequence(Session& session, EffectStore& store, Progress& progress,
                                              BlockFileWriter& writer) {
    ChannelTable& channels = session.channels();
    std::vector<std::uint8_t> buffer = encodeDocumentBlock(session.document());
    if (!writer.writeBlock(kDocumentBlock, buffer))
        return "Unable to Save Sequence - Document";

    progress.begin("Saving Sequence", channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].written = 0;
        if (channels[i].h_LightingSegment != 0)
            channels[i].pixelPlane = 0;
    }
    bool ok = true;
    auto write = [&](RawChan& c, std::int16_t position) {
        encodeChannelBlock(c, position, buffer);
        ok = ok && writer.writeBlock(kChannelBlock, buffer);
        c.written = 1;
    };
    // Pixel planes first, each followed by its members in slot order.
    for (std::size_t i = 0; i < channels.size() && ok; ++i) {
        RawChan& c = channels[i];
        if (!c.active || c.written || !c.pixelPlane)
            continue;
        write(c, 0);
        if (c.h_SegmentChannel == 0 || c.h_LightingSegment != 0 || !c.hasMemberList)
            continue;
        std::int16_t position = 0;
        for (GuidKey k : c.members.slots()) {
            RawChan* m = k ? channels.findByKey(k) : nullptr;
            if (m && m->active && !m->written)
                write(*m, ++position);
        }
    }
    // Then everything else by display order (stable for equal positions). A display order past
    // the channel count still gets written: skipping it would drop the channel from the file.
    std::vector<RawChan*> rest;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].active && !channels[i].written)
            rest.push_back(&channels[i]);
    std::stable_sort(rest.begin(), rest.end(),
                     [](const RawChan* a, const RawChan* b) { return a->displayOrder < b->displayOrder; });
    for (std::size_t i = 0; i < rest.size() && ok; ++i) {
        write(*rest[i], 0);
        if (i % 500 == 0)
            progress.step(i);
    }
    if (!ok || !writer.writeBlock(kEndOfChannelsBlock, {}))
        return "Unable to Save Sequence - Channels";

    for (const TableBlock& b : encodeTableBlocks(session.tables(), channels, session.flags()))
        if (!writer.writeBlock(b.type, b.payload))
            return tableSaveError(b.type);

    if (!writeEffectBlocks(channels, store, writer))
        return "Unable to Save Sequence - Effects";
    progress.end();
    return std::nullopt;
}

// Keeps the file's bytes under the first backup name not taken yet; never replaces a file.
bool keepAsBackup(const std::filesystem::path& target, int day, int seconds, std::filesystem::path& backup) {
    constexpr int kMostPerSecond = 100000;
    for (int serial = 0; serial < kMostPerSecond; ++serial) {
        backup = backupNameFor(target, day, seconds, serial);
        std::error_code ec;
        if (std::filesystem::exists(backup, ec))
            continue;
        std::filesystem::create_hard_link(target, backup, ec);
        if (!ec)
            return true;
        if (ec == std::errc::file_exists)
            continue;
        std::filesystem::copy_file(target, backup, std::filesystem::copy_options::none, ec);
        if (!ec)
            return true;
        if (ec != std::errc::file_exists)
            break;
    }
    backup.clear();
    return false;
}

SaveResult writeSequenceFile(Session& session, EffectStore& store, Progress& progress,
                             const std::filesystem::path& target, bool keepBackup) {
    BlockFileWriter writer(target);
    if (!writer.open()) {
        session.prompts().message(kUnableToSave);
        return SaveResult::Failed;
    }
    session.flags().saving = true;
    auto error = writeSequence(session, store, progress, writer);
    progress.end();
    std::filesystem::path backup;
    if (!error && keepBackup && std::filesystem::exists(target)) {
        // The previous file keeps its bytes under the backup name; the new one then replaces
        // it in one rename, so there is never a moment without a complete sequence file.
        const LocalTime now = session.clock().now();
        // Two saves in one second must not replace the first one's backup: the next free name.
        if (!keepAsBackup(target, dayNumber(now), now.secondsSinceMidnight(), backup))
            error = kUnableToSave;
    }
    if (!error && !writer.commit())
        error = kUnableToSave;
    if (error) {
        writer.discard();
        if (!backup.empty()) {
            std::error_code ec;
            std::filesystem::remove(backup, ec);
        }
    }
    session.flags().saving = false;
    if (error) {
        session.prompts().message(*error);
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}

} // namespace

SaveResult saveSequence(Session& session, EffectStore& store, Progress& progress) {
    const MyDocument& doc = session.document();
    if (!doc.songPresent || session.flags().saving)
        return SaveResult::NothingToSave;
    if (doc.sequencePath.size() < 3)
        return SaveResult::NeedsName;
    const SaveResult r = writeSequenceFile(session, store, progress, doc.sequencePath, true);
    if (r == SaveResult::Saved) {
        session.flags().modified = false;
        session.prompts().message(kSaveComplete);
    }
    return r;
}

SaveResult saveSequenceAs(Session& session, EffectStore& store, Progress& progress,
                          std::string_view newPath) {
    const auto parts = splitSequencePath(newPath);
    if (!parts) {
        session.prompts().message(kFileNameError);
        return SaveResult::Failed;
    }
    if (!session.document().songPresent || session.flags().saving)
        return SaveResult::NothingToSave;
    const std::filesystem::path target = parts->folder / (parts->baseName + ".vxo");
    // The copy opens with its effects: its database goes first, under the copy's own name.
    if (store.isOpen() && copyStoreFiles(store, parts->folder, parts->baseName) != kStoreOk) {
        session.prompts().message(kUnableToSave);
        return SaveResult::Failed;
    }
    const SaveResult r = writeSequenceFile(session, store, progress, target, false);
    if (r == SaveResult::Saved) {
        session.flags().modified = false;
        session.prompts().message(kSaveComplete);
    }
    return r;
}

std::filesystem::path recoveryCopyFor(const std::filesystem::path& sequencePath) {
    std::filesystem::path p = sequencePath;
    p += ".recovered";
    return p;
}

SaveResult saveRecoveryCopy(Session& session, EffectStore& store, Progress& progress) {
    const MyDocument& doc = session.document();
    if (!doc.songPresent || !doc.sequenceLoaded || doc.sequencePath.size() < 3 || session.flags().saving)
        return SaveResult::NothingToSave;
    return writeSequenceFile(session, store, progress, recoveryCopyFor(doc.sequencePath), false);
}

bool adoptRecoveryCopy(Session& session, const std::filesystem::path& sequencePath) {
    std::error_code ec;
    std::filesystem::path backup;
    if (std::filesystem::exists(sequencePath, ec)) {
        const LocalTime now = session.clock().now();
        if (!keepAsBackup(sequencePath, dayNumber(now), now.secondsSinceMidnight(), backup)) {
            session.prompts().message(kRecoveryCopyNotUsed);
            return false;
        }
    }
    std::filesystem::rename(recoveryCopyFor(sequencePath), sequencePath, ec);
    if (ec) {
        if (!backup.empty())
            std::filesystem::remove(backup, ec);
        session.prompts().message(kRecoveryCopyNotUsed);
        return false;
    }
    return true;
}

bool newSequence(Session& session, EffectStore& store, Progress& progress, std::string_view chosenPath) {
    const auto parts = splitSequencePath(chosenPath);
    if (!parts) {
        session.prompts().message(kFileNameError);
        return false;
    }
    session.activateSequenceFolder(chosenPath);
    MyDocument& doc = session.document();
    doc.sequencePath = (parts->folder / (parts->baseName + ".vxo")).string();
    doc.sequenceLoaded = true;
    if (!openStore(session, store, progress, false)) {
        doc.sequenceLoaded = false;
        return false;
    }
    saveSequence(session, store, progress);
    return true;
}

} // namespace vxo
