#pragma once

#include <array>
#include <cstdint>

namespace vxo {

// The Marsaglia-Zaman universal random number generator (RANMAR): a 97-element lagged
// subtractive generator of 24-bit fractions combined with an arithmetic sequence.
// The same seeds give the same numbers on every machine.
class Ranmar {
public:
    static constexpr std::int32_t kMaxFirstSeed = 31328;
    static constexpr std::int32_t kMaxSecondSeed = 30081;
    static constexpr std::int32_t kDefaultFirstSeed = 1802;
    static constexpr std::int32_t kDefaultSecondSeed = 9373;

    // Seeds outside 0..31328 / 0..30081 fall back to the default seeds.
    void seed(std::int32_t first, std::int32_t second);
    bool seeded() const { return m_seeded; }
    // Uniform in [0, 1); a draw before any seeding seeds with 1802 and 9373.
    double uniform();

private:
    std::array<double, 97> m_u{};
    double m_c = 0;
    double m_cd = 0;
    double m_cm = 0;
    int m_i97 = 0;
    int m_j97 = 0;
    bool m_seeded = false;
};

class Clock;
// Seeds from the local date and time: the day number modulo 31327 and the seconds since
// midnight modulo 30080.
void seedFromClock(Ranmar& rng, const Clock& clock);

} // namespace vxo
