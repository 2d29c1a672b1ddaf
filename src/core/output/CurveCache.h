#pragma once

#include "output/DimmingCurves.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vxo {

// The curve tables of one channel: a single curve uses the first table, an RGB curve all
// three (first, second and third channel of the triplet on the wire).
struct CurveSet {
    std::array<CurveTable, 3> tables{identityCurve(), identityCurve(), identityCurve()};
    bool rgb = false;
};

// Loads the curves channels name, each file once while the cache lives (from the opening of
// the outputs, or one compile, to the end). Not thread-safe: one owner thread. Problems go to
// the report function (an error slot on the output thread), once per file.
class CurveCache {
public:
    using Report = std::function<void(std::string_view message)>;

    CurveCache(std::filesystem::path dimmingCurvesFolder, Report report);

    // The tables for a channel's curve name, or nullptr when the channel has no curve (a name
    // of 6 characters or fewer, such as "None") or its curve did not load.
    const CurveSet* tablesFor(std::string_view curveName);
    void clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }

private:
    // Identity in the table and true for a name too short to be a file; false after
    // reporting why the file could not be used.
    bool loadSingle(std::string_view name, CurveTable& table);

    std::filesystem::path m_folder;
    Report m_report;
    struct Entry {
        bool loaded = false;
        CurveSet set;
    };
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_entries;
};

} // namespace vxo
