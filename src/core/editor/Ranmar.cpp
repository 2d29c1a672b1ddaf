#include "editor/Ranmar.h"

#include "support/Clock.h"
#include "support/DateTime.h"

namespace vxo {

void Ranmar::seed(std::int32_t first, std::int32_t second) {
    if (first < 0 || first > kMaxFirstSeed || second < 0 || second > kMaxSecondSeed) {
        first = kDefaultFirstSeed;
        second = kDefaultSecondSeed;
    }
    int i = (first / 177) % 177 + 2;
    int j = first % 177 + 2;
    int k = (second / 169) % 178 + 1;
    int l = second % 169;
    for (double& slot : m_u) {
        double s = 0.0;
        double t = 0.5;
        for (int bit = 0; bit < 24; ++bit) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5;
        }
        slot = s;
    }
    m_c = 362436.0 / 16777216.0;
    m_cd = 7654321.0 / 16777216.0;
    m_cm = 16777213.0 / 16777216.0;
    m_i97 = 96;
    m_j97 = 32;
    m_seeded = true;
}

double Ranmar::uniform() {
    if (!m_seeded)
        seed(kDefaultFirstSeed, kDefaultSecondSeed);
    double uni = m_u[m_i97] - m_u[m_j97];
    if (uni < 0.0)
        uni += 1.0;
    m_u[m_i97] = uni;
    m_i97 = m_i97 == 0 ? 96 : m_i97 - 1;
    m_j97 = m_j97 == 0 ? 96 : m_j97 - 1;
    m_c -= m_cd;
    if (m_c < 0.0)
        m_c += m_cm;
    uni -= m_c;
    if (uni < 0.0)
        uni += 1.0;
    return uni;
}

void seedFromClock(Ranmar& rng, const Clock& clock) {
    const LocalTime t = clock.now();
    rng.seed(dayNumber(t) % 31327, t.secondsSinceMidnight() % 30080);
}

} // namespace vxo
