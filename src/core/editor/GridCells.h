#pragma once

#include "model/GuidKey.h"
#include "store/EffectStore.h"
#include "store/LongestEffect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vxo {

struct EffectData;
struct MyDocument;
struct RawChan;

inline constexpr std::string_view kPaintGuidNotFound =
    "Paint E Guid Not Found\r\n\r\nPlease let Obu know What Effect Action you did just prior to this "
    "message\r\n\r\n%s - Time Tic %d";
inline constexpr std::string_view kControlCommandNotFound = "Control Command Not Found";

// A colour (0x00BBGGRR) at a level in percent as the grid shows it: itself from 100 on, black
// at 1 or less, otherwise each component times the level / 100, truncated.
std::uint32_t levelScaledColor(std::uint32_t bgr, float level);

// What the grid needs of an effect to draw it.
struct EffectLook {
    std::uint16_t cmd = 0;
    std::uint32_t length = 0;
    bool fade = false;     // a pixel-plane effect with a fade in or out: drawn dotted
    std::string label;     // pixel-plane file name, or the word of a Word / Mouth effect
};

// The grid's copy of the effects it draws, read from the store once and kept until an edit
// says the effects changed. Painting a screen then reads no records.
class EffectLooks {
public:
    explicit EffectLooks(EffectStore& store) : m_store(store) {}
    // nullptr when the record cannot be read; `notFound` then tells whether the store has no
    // such record (a failing read is tried again next time).
    const EffectLook* find(GuidKey key, bool* notFound = nullptr);
    void clear() { m_looks.clear(); }
    // How far back an effect can start and still reach a cell.
    std::uint32_t reach() const { return longestEffectSeen(m_store); }
    // One record was rewritten.
    void forget(GuidKey key) { m_looks.erase(key); }

    // While one lives, the records read share one read transaction, begun at the first read:
    // a screen after an edit reads thousands of them. Held only around a paint.
    class ReadBatch {
    public:
        explicit ReadBatch(EffectLooks& looks) : m_looks(looks) { m_looks.m_batched = true; }
        ~ReadBatch() {
            m_looks.m_reads.reset();
            m_looks.m_batched = false;
        }
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        EffectLooks& m_looks;
    };

private:
    EffectStore& m_store;
    std::unordered_map<GuidKey, EffectLook> m_looks;
    bool m_batched = false;
    std::optional<EffectStore::ReadScope> m_reads;
};

// One effect of a row between two cells.
struct RowEffect {
    std::uint32_t start = 0; // the effect's first cell (may lie left of the range)
    std::uint32_t first = 0; // first and last cell drawn
    std::uint32_t last = 0;
    const EffectLook* look = nullptr;
};

// The effects a row shows over [firstCell, lastCell] (an effect begun left of the range that
// covers its first cell is included), in cell order, never past the channel's cells. Keys
// whose record is missing are listed in `missingCells`. Trigger rows cover 10 cells each.
void rowEffects(const RawChan& channel, EffectLooks& looks, std::uint32_t firstCell, std::uint32_t lastCell,
                std::vector<RowEffect>& out, std::vector<std::uint32_t>& missingCells);

// The text shown while Shift is held over an effect.
std::string effectDescription(const EffectData& effect, const RawChan& channel, std::uint32_t startCell,
                              const MyDocument& doc);

} // namespace vxo
