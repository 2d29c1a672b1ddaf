#include "store/StoreMaintenance.h"

#include "model/ChannelTable.h"
#include "store/RecordHandle.h"
#include "store/StoreMessages.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vxo {

namespace {

constexpr std::uint64_t kProgressEvery = 500;

// Fields of a new record that keep zero whatever the old record holds.
bool leftZero(std::string_view name) {
    return name == "E_Delete" || name == "E_Active" || name == "E_Extra" || name == "E_End";
}

void convertByName(const RecordType& oldType, std::span<const std::uint8_t> oldRec, const RecordType& newType,
                   std::span<std::uint8_t> newRec) {
    std::fill(newRec.begin(), newRec.end(), 0);
    for (const FieldDef& nf : newType.fields) {
        if (leftZero(nf.name) || !nf.name.starts_with("E_"))
            continue;
        const std::string oldName = "EEE_" + std::string(nf.name.substr(2));
        const FieldDef* of = findField(oldType, oldName);
        if (!of || of->type != nf.type)
            continue;
        // Same type means same width, texts excepted: those are cut or zero-padded.
        const std::size_t n = std::min<std::size_t>(of->width, nf.width);
        std::memcpy(newRec.data() + nf.offset, oldRec.data() + of->offset, n);
    }
}

std::string totalText(std::uint64_t n) {
    return formatMessage(storemsg::kTotalElements, static_cast<unsigned>(n));
}

} // namespace

namespace {

std::uint64_t upgradeLocked(EffectStore& store, UserPrompts& prompts, Progress& progress) {
    const std::uint64_t total = store.recordCount(RecordKind::OldEffects);
    if (total == 0)
        return 0;
    prompts.message(storemsg::kUpgradeNeeded);
    progress.begin(totalText(total), total);

    EffectStore::Batch batch(store);
    RecordHandle oldH(store, "EFFECTS", "EffectGuidKey");
    RecordHandle newH(store, "EFFECT", "GuidKey");
    std::uint64_t done = 0;
    for (int rc = oldH.first(); rc == kStoreOk; rc = oldH.next()) {
        newH.clear();
        convertByName(*oldH.type(), oldH.record(), *newH.type(), newH.record());
        const int added = newH.add();
        // An old record goes only when its new one is safely stored.
        if (added == kStoreOk || added == kStoreDuplicate)
            oldH.deleteCurrent();
        if (++done % kProgressEvery == 0)
            progress.step(done);
    }
    batch.commit();
    progress.step(done);
    progress.end();
    return done;
}

PurgeResult purgeLocked(EffectStore& store, const ChannelTable& channels, UserPrompts& prompts,
                        Progress& progress) {
    PurgeResult r;
    r.started = store.effectCount();
    progress.begin(totalText(r.started), r.started);
    EffectStore::Batch batch(store);
    std::uint64_t steps = 0;

    // The keys a live channel refers to, ascending.
    std::vector<GuidKey> used;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].active)
            channels[i].ChanEffects.forEach([&](std::uint32_t, GuidKey key) { used.push_back(key); });
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    // One walk in key order leaves what clearing every mark, marking what is used and deleting
    // what stayed unmarked leaves: used records marked, the rest gone.
    std::size_t next = 0;
    store.forEachEffect([&](const EffectData& e) {
        while (next < used.size() && used[next] < e.E_Guid)
            ++next;
        if (next < used.size() && used[next] == e.E_Guid) {
            if (e.E_Active == 0) {
                EffectData marked = e;
                marked.E_Active = 1;
                store.rewriteEffect(marked);
            }
        } else if (store.deleteEffect(e.E_Guid) == kStoreOk) {
            ++r.removed;
        }
        if (++steps % kProgressEvery == 0)
            progress.step(steps);
        return true;
    });
    batch.commit();
    progress.end();
    r.remaining = r.started - r.removed;
    prompts.message(formatMessage(storemsg::kPurgeDone, static_cast<unsigned>(r.started),
                                  static_cast<unsigned>(r.removed), static_cast<unsigned>(r.remaining)));
    return r;
}

} // namespace

std::uint64_t upgradeOldEffects(EffectStore& store, UserPrompts& prompts, Progress& progress) {
    return store.exclusive([&] { return upgradeLocked(store, prompts, progress); });
}

std::optional<PurgeResult> purgeUnusedEffects(EffectStore& store, const ChannelTable& channels,
                                              UserPrompts& prompts, Progress& progress) {
    if (!store.isOpen())
        return std::nullopt;
    if (prompts.askYesNo(storemsg::kPurgeQuestion) != Answer::Yes)
        return std::nullopt;
    return store.exclusive([&] { return purgeLocked(store, channels, prompts, progress); });
}

int addDictionaryWord(EffectStore& store, std::string_view word, std::string_view phonemes) {
    RecordHandle h(store, "DICTIONARY", "WordKey");
    h.clear();
    h.setText("D_Word", word);
    h.setText("D_Phonemes", phonemes);
    return h.add();
}

std::optional<std::string> readDictionaryWord(EffectStore& store, std::string_view word) {
    RecordHandle h(store, "DICTIONARY", "WordKey");
    h.setWordKey(word);
    if (h.readEqual() != kStoreOk)
        return std::nullopt;
    return h.text("D_Phonemes");
}

} // namespace vxo
