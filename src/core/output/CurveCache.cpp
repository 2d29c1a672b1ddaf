/*
 * Loads dimming-curve files from one folder on demand and caches each result by curve name,
 * failures included, so each file is read and reported once. A name is first tried as an RGB
 * curve, whose three colours each name a single curve file or are linear. Otherwise it is read as
 * a single curve. curvesFromFiles wraps a shared cache in a lookup that hands out table pointers
 * sharing ownership with that cache.
 */
#include "output/CurveCache.h"

namespace vxo {

namespace {
// loadSingle treats names shorter than this as no curve; tablesFor also rejects names of exactly
// this length.
constexpr std::size_t kShortestCurveName = 6;

// Only a bare file name inside the folder: a stored name never reaches elsewhere.
std::string bareName(std::string_view name) {
    // Anything up to the last slash or backslash is dropped: "../x/Soft.vxoDC" becomes
    // "Soft.vxoDC".
    const std::size_t slash = name.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}
} // namespace

CurveCache::CurveCache(std::filesystem::path dimmingCurvesFolder, Report report)
    : m_folder(std::move(dimmingCurvesFolder)), m_report(std::move(report)) {}

bool CurveCache::loadSingle(std::string_view name, CurveTable& table) {
    // The table is reset first, so a short name or a failed read leaves the identity curve.
    table = identityCurve();
    if (name.size() < kShortestCurveName)
        return true;
    const auto read = readCurveFile(m_folder / bareName(name));
    if (!read) {
        if (m_report)
            m_report(read.error());
        return false;
    }
    table = tableOf(*read);
    return true;
}

const CurveSet* CurveCache::tablesFor(std::string_view curveName) {
    if (curveName.size() <= kShortestCurveName)
        return nullptr;
    const std::string name(curveName);
    if (auto it = m_entries.find(name); it != m_entries.end())
        return it->second->loaded ? &it->second->set : nullptr;

    auto entry = std::make_unique<Entry>();
    const std::filesystem::path file = m_folder / bareName(name);
    if (const auto rgb = readRgbCurveFile(file)) {
        entry->set.rgb = true;
        for (std::size_t i = 0; i < 3; ++i) {
            // A linear colour passes an empty name, which loadSingle answers with identity and
            // true.
            const std::string colour = rgb->linear[i] ? std::string() : rgb->names[i];
            // loadSingle comes first so every colour is tried; the entry counts as loaded when any
            // colour loaded.
            entry->loaded = loadSingle(colour, entry->set.tables[i]) || entry->loaded;
        }
    } else {
        // A file that does not read as an RGB curve is read as one single curve in the first
        // table.
        entry->loaded = loadSingle(name, entry->set.tables[0]);
    }
    // The Entry lives on the heap, so this address stays valid after the move into the map and any
    // rehash.
    const CurveSet* out = entry->loaded ? &entry->set : nullptr;
    m_entries.emplace(name, std::move(entry));
    return out;
}

CurveLookup curvesFromFiles(std::filesystem::path dimmingCurvesFolder, CurveCache::Report report) {
    auto cache = std::make_shared<CurveCache>(std::move(dimmingCurvesFolder), std::move(report));
    return [cache](const CurveChannel& channel) {
        ChannelCurves out;
        const CurveSet* set = cache->tablesFor(channel.curveName);
        if (!set)
            return out;
        // The tables live as long as the cache, which every copy of the lookup keeps.
        const std::shared_ptr<const CurveSet> owner(cache, set);
        // Only RGB channels get three tables; the others get just the first.
        for (std::size_t i = 0; i < (channel.rgb ? 3u : 1u); ++i)
            out.tables[i] = std::shared_ptr<const CurveTable>(owner, &set->tables[i]);
        return out;
    };
}

} // namespace vxo
