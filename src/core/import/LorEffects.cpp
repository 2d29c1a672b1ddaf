/*
 * Turns Light-O-Rama effect elements into planned effects on this program's cell grid.
 * lorGridResolution reads the cell length from a fixed timing grid's name, and LorCells::of gives
 * the cells per second and the 200 ms chunk for that length. planLorEffect converts centisecond
 * times to cells and makes a level or ramp for intensity, alternating chunk levels for shimmer,
 * and random flashes within chunks for twinkle. It only plans and counts into a LorPlan; the
 * caller runs clipToChannel on each effect before placing it.
 */
#include "import/LorEffects.h"

#include "editor/Ranmar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vxo {

std::optional<std::uint16_t> lorGridResolution(std::string_view type, std::string_view name) {
    if (type == "freeform")
        return std::nullopt;
    // The name must read like "Fixed Grid: 0.05", with F at 0, G at 6 and the colon at 10. The
    // number starts at 12 after any spaces, and text after it is ignored.
    if (name.size() <= 12 || name[0] != 'F' || name[6] != 'G' || name[10] != ':')
        return std::nullopt;
    std::string_view number = name.substr(12);
    while (!number.empty() && number.front() == ' ')
        number.remove_prefix(1);
    double seconds = 0;
    const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (ec != std::errc())
        return std::nullopt;
    if (std::fabs(seconds - 0.025) < 1e-9)
        return 1;
    if (std::fabs(seconds - 0.05) < 1e-9)
        return 2;
    if (std::fabs(seconds - 0.1) < 1e-9)
        return 4;
    return std::nullopt;
}

// Resolution 1 (25 ms) gives 40 cells per second and 8-cell chunks, and 4 (100 ms) gives 10 and 2.
// Any other value, 2 included, gives the 50 ms layout.
LorCells LorCells::of(std::uint16_t units25ms) {
    switch (units25ms) {
    case 1:
        return {40, 8};
    case 4:
        return {10, 2};
    default:
        return {20, 4};
    }
}

namespace {

std::int64_t percent(std::int64_t v, std::uint64_t& clamped) {
    if (v < 0 || v > 100) {
        ++clamped;
        return std::clamp<std::int64_t>(v, 0, 100);
    }
    return v;
}

// floor(r * span) for r in [0, 1): never span itself.
std::int64_t scaled(double r, std::int64_t span) {
    return static_cast<std::int64_t>(std::floor(r * static_cast<double>(span)));
}

} // namespace

LorPlan planLorEffect(const LorEffect& in, const LorCells& cells, Ranmar& rng, std::int64_t channelCells) {
    LorPlan plan;
    const bool intensity = in.type == "intensity";
    const bool shimmer = in.type == "shimmer";
    const bool twinkle = in.type == "twinkle";
    if (!intensity && !shimmer && !twinkle)
        return plan;
    plan.used = true;
    // Centiseconds past what a 32-bit count holds are no show length: they only guard the
    // products below against overflow.
    constexpr std::int64_t kMaxCs = 0x7FFFFFFF;
    const std::int64_t s =
        std::clamp<std::int64_t>(in.startCentisecond, -kMaxCs, kMaxCs) * cells.perSecond / 100;
    const std::int64_t e =
        std::clamp<std::int64_t>(in.endCentisecond, -kMaxCs, kMaxCs) * cells.perSecond / 100;
    // Cells are centiseconds times cells per second over 100, truncated. At 10 cells per second,
    // 150 and 155 cs both give cell 15, so that element is skipped like one with no end.
    if (in.endCentisecond == 0 || e <= s || s < 0) {
        plan.skipped = true;
        return plan;
    }
    std::int64_t len = e - s;

    bool single = in.intensity.has_value();
    std::int64_t value = single ? percent(*in.intensity, plan.valuesClamped) : 0;
    std::int64_t from = single ? 0 : percent(in.startIntensity, plan.valuesClamped);
    std::int64_t to = single ? 0 : percent(in.endIntensity, plan.valuesClamped);
    if (!single && len == 1) {
        single = true;
        value = std::max(from, to);
    }
    auto f = [](std::int64_t v) {
        return static_cast<float>(v);
    };

    if (intensity) {
        plan.effects.push_back(single ? plannedLevel(s, len, f(value)) : plannedRamp(s, len, f(from), f(to)));
        return plan;
    }
    const std::int64_t k = cells.chunk;
    // Chunks and flashes wholly past the channel would all be clipped away: a pattern is laid
    // out only a chunk beyond the channel's end, so a huge length costs no time.
    len = std::min(len, std::max<std::int64_t>(channelCells - s, 0) + k);
    // Chunks are k cells from s, with the last one cut to what is left (len 10 with k 4 gives 4, 4
    // and 2). A single intensity lights only the even chunks; a pair alternates from on even
    // chunks and to on odd ones.
    if (shimmer) {
        for (std::int64_t q = 0; q * k < len; ++q) {
            const std::int64_t width = std::min(k, len - q * k);
            if (single && q % 2 == 0)
                plan.effects.push_back(plannedLevel(s + q * k, width, f(value)));
            else if (!single)
                plan.effects.push_back(plannedLevel(s + q * k, width, f(q % 2 == 0 ? from : to)));
        }
        return plan;
    }
    // Twinkle: a third of the chunks each get one short flash at a random place and level.
    const std::int64_t slots = (len + 1 + k - 1) / k;
    const std::int64_t count = slots / 3;
    if (count == 0)
        return plan;
    if (from == 0)
        from = 10;
    if (to == 0)
        to = 10;
    std::vector<bool> used(static_cast<std::size_t>(slots), false);
    for (std::int64_t n = 0; n < count; ++n) {
        std::int64_t slot = scaled(rng.uniform(), slots);
        while (used[static_cast<std::size_t>(slot)])
            slot = scaled(rng.uniform(), slots);
        used[static_cast<std::size_t>(slot)] = true;
        const std::int64_t o = scaled(rng.uniform(), k);
        const std::int64_t w = k - o == 1 ? 1 : scaled(rng.uniform(), k - o) + 1;
        std::int64_t p = slot * k + o;
        std::int64_t width = w;
        if (p + w >= len + 1) {
            p = slot;
            width = 1;
        }
        // A single intensity draws a level from 10 to value (50 gives a draw below 41, plus 10). A
        // pair draws from from to to inclusive, with a zero end raised to 10 above.
        const std::int64_t level =
            single ? scaled(rng.uniform(), value - 9) + 10 : from + scaled(rng.uniform(), to - from + 1);
        plan.effects.push_back(plannedLevel(s + p, width, f(level)));
    }
    return plan;
}

bool clipToChannel(PlannedEffect& effect, std::int64_t channelCells) {
    if (effect.cell < 0 || effect.length <= 0)
        return false;
    // The new length stops the effect at cell channelCells - 3. With 100 cells, an effect from
    // cell 90 for 20 cells keeps 8 cells (90 to 97), and one from cell 98 keeps none.
    if (effect.cell + effect.length >= channelCells)
        effect.length = channelCells - effect.cell - 2;
    return effect.length > 0;
}

} // namespace vxo
