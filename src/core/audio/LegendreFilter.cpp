#include "audio/LegendreFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <utility>

namespace vxo {

namespace {

using Poly = std::vector<double>; // index = power
using Cplx = std::complex<double>;

Poly mul(const Poly& a, const Poly& b) {
    Poly r(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

Poly add(Poly a, const Poly& b, double scale = 1.0) {
    if (a.size() < b.size())
        a.resize(b.size(), 0.0);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[i] += scale * b[i];
    return a;
}

double eval(const Poly& p, double x) {
    double r = 0;
    for (std::size_t i = p.size(); i-- > 0;)
        r = r * x + p[i];
    return r;
}

// Legendre polynomials P0..Pn by Bonnet's recursion.
std::vector<Poly> legendre(int n) {
    std::vector<Poly> p = {{1.0}, {0.0, 1.0}};
    for (int k = 1; k < n; ++k) {
        Poly next = add(mul({0.0, (2.0 * k + 1)}, p[k]), p[k - 1], -double(k));
        for (double& c : next)
            c /= (k + 1);
        p.push_back(next);
    }
    p.resize(static_cast<std::size_t>(n) + 1);
    return p;
}

// Roots of a polynomial by Durand-Kerner, polished with Newton steps.
std::vector<Cplx> roots(const Poly& p) {
    const std::size_t n = p.size() - 1;
    std::vector<Cplx> coef(p.begin(), p.end());
    for (auto& c : coef)
        c /= p.back();
    auto f = [&](Cplx z) {
        Cplx r = 0;
        for (std::size_t i = coef.size(); i-- > 0;)
            r = r * z + coef[i];
        return r;
    };
    auto df = [&](Cplx z) {
        Cplx r = 0;
        for (std::size_t i = coef.size(); i-- > 1;)
            r = r * z + coef[i] * double(i);
        return r;
    };
    std::vector<Cplx> z(n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = std::pow(Cplx(0.4, 0.9), double(i));
    for (int iter = 0; iter < 2000; ++iter) {
        double change = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Cplx denom = 1;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i)
                    denom *= z[i] - z[j];
            const Cplx step = f(z[i]) / denom;
            z[i] -= step;
            change = std::max(change, std::abs(step));
        }
        if (change < 1e-15)
            break;
    }
    for (auto& r : z)
        for (int k = 0; k < 5; ++k)
            if (const Cplx d = df(r); std::abs(d) > 0)
                r -= f(r) / d;
    return z;
}

Cplx bilinear(Cplx s) {
    return (1.0 + s) / (1.0 - s);
}

Cplx sectionResponse(const Biquad& q, Cplx z) {
    const Cplx zi = 1.0 / z;
    return (q.b0 + q.b1 * zi + q.b2 * zi * zi) / (1.0 + q.a1 * zi + q.a2 * zi * zi);
}

} // namespace

std::vector<double> optimumLPolynomial(int order) {
    if (order < 1)
        return {};
    // The integrand in x: (sum a_i P_i)^2, times (x + 1) for even orders.
    const bool odd = order % 2 == 1;
    const int k = odd ? (order - 1) / 2 : (order - 2) / 2;
    const auto P = legendre(std::max(k, 1));
    Poly sum = {0.0};
    for (int i = 0; i <= k; ++i) {
        if (!odd && (i % 2) != (k % 2))
            continue;
        sum = add(sum, P[static_cast<std::size_t>(i)], 2.0 * i + 1);
    }
    Poly integrand = mul(sum, sum);
    if (!odd)
        integrand = mul(integrand, {1.0, 1.0});
    Poly integral(integrand.size() + 1, 0.0);
    for (std::size_t i = 0; i < integrand.size(); ++i)
        integral[i + 1] = integrand[i] / double(i + 1);
    integral[0] = -eval(integral, -1.0); // definite from -1
    // Substitute x = 2w - 1 by Horner's scheme on polynomials in w.
    Poly inW = {0.0};
    for (std::size_t i = integral.size(); i-- > 0;)
        inW = add(mul(inW, {-1.0, 2.0}), {integral[i]});
    while (inW.size() > 1 && std::abs(inW.back()) < 1e-12)
        inW.pop_back();
    const double atOne = eval(inW, 1.0);
    for (double& c : inW)
        c /= atOne;
    inW[0] = 0.0;
    return inW;
}

std::vector<std::complex<double>> legendrePrototypePoles(int order) {
    // 1 + L(w) = 0 with w = -s^2; each root w gives the pole s = -sqrt(-w) in the left half plane.
    Poly p = optimumLPolynomial(order);
    p[0] = 1.0;
    std::vector<Cplx> poles;
    for (const Cplx w : roots(p)) {
        Cplx s = std::sqrt(-w);
        if (s.real() > 0)
            s = -s;
        poles.push_back(s);
    }
    std::vector<Cplx> ordered;
    std::sort(poles.begin(), poles.end(), [](Cplx a, Cplx b) { return a.imag() > b.imag(); });
    for (const Cplx s : poles) {
        if (s.imag() > 1e-9) {
            ordered.push_back(s);
            ordered.push_back(std::conj(s));
        }
    }
    for (const Cplx s : poles)
        if (std::abs(s.imag()) <= 1e-9)
            ordered.push_back(Cplx(s.real(), 0.0));
    return ordered;
}

std::expected<LegendreFilter, std::string>
LegendreFilter::design(FilterKind kind, int order, double sampleRate, double freq, double bandwidth) {
    const double nyquist = sampleRate / 2;
    if (order < 1 || order > kMaxOrder)
        return std::unexpected("The filter Order must be from 1 to 10");
    if (!(freq > 0) || !(freq < nyquist)) {
        char text[160];
        std::snprintf(text, sizeof text, "The %s Frequency must be above 0 Hz and below %.0f Hz",
                      kind == FilterKind::BandPass ? "Center" : "Corner", nyquist);
        return std::unexpected(std::string(text));
    }
    if (kind == FilterKind::BandPass && !(bandwidth > 0))
        return std::unexpected("The BandWidth must be above 0 Hz");

    const auto proto = legendrePrototypePoles(order);
    std::vector<Cplx> poles; // digital, in conjugate pairs where complex
    double refOmega = 0;     // digital frequency where the gain is made 1
    if (kind == FilterKind::BandPass) {
        const double lo = std::max(freq - bandwidth / 2, 1e-3 * nyquist);
        const double hi = std::min(freq + bandwidth / 2, 0.999 * nyquist);
        const double k1 = std::tan(std::numbers::pi * lo / sampleRate);
        const double k2 = std::tan(std::numbers::pi * hi / sampleRate);
        const double w0sq = k1 * k2;
        const double bw = k2 - k1;
        for (const Cplx p : proto) {
            const Cplx disc = std::sqrt(p * p * bw * bw - 4.0 * w0sq);
            poles.push_back(bilinear((p * bw + disc) / 2.0));
            poles.push_back(bilinear((p * bw - disc) / 2.0));
        }
        refOmega = 2 * std::atan(std::sqrt(w0sq));
    } else {
        const double k = std::tan(std::numbers::pi * freq / sampleRate);
        for (const Cplx p : proto)
            poles.push_back(bilinear(kind == FilterKind::LowPass ? p * k : k / p));
        refOmega = kind == FilterKind::LowPass ? 0 : std::numbers::pi;
    }

    // Pair conjugates; left-over real poles pair among themselves, an odd one stands alone.
    std::vector<std::pair<Cplx, std::optional<Cplx>>> pairs;
    std::vector<Cplx> reals;
    std::vector<bool> used(poles.size(), false);
    for (std::size_t i = 0; i < poles.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        if (std::abs(poles[i].imag()) < 1e-12) {
            reals.push_back(Cplx(poles[i].real(), 0));
            continue;
        }
        std::size_t best = i;
        double dist = 1e300;
        for (std::size_t j = i + 1; j < poles.size(); ++j)
            if (!used[j] && std::abs(poles[j] - std::conj(poles[i])) < dist) {
                dist = std::abs(poles[j] - std::conj(poles[i]));
                best = j;
            }
        used[best] = true;
        pairs.push_back({poles[i], std::conj(poles[i])});
    }
    for (std::size_t i = 0; i < reals.size(); i += 2)
        pairs.push_back({reals[i], i + 1 < reals.size() ? std::optional<Cplx>(reals[i + 1]) : std::nullopt});

    LegendreFilter f;
    f.m_sampleRate = sampleRate;
    const Cplx zRef = std::polar(1.0, refOmega);
    for (const auto& [p1, p2] : pairs) {
        Biquad q;
        if (p2) {
            q.a1 = -(p1 + *p2).real();
            q.a2 = (p1 * *p2).real();
        } else {
            q.a1 = -p1.real();
        }
        const bool second = p2.has_value();
        switch (kind) {
        case FilterKind::LowPass:
            q.b0 = 1, q.b1 = second ? 2 : 1, q.b2 = second ? 1 : 0;
            break;
        case FilterKind::HighPass:
            q.b0 = 1, q.b1 = second ? -2 : -1, q.b2 = second ? 1 : 0;
            break;
        case FilterKind::BandPass:
            q.b0 = 1, q.b1 = 0, q.b2 = -1;
            break;
        }
        const double g = 1.0 / std::abs(sectionResponse(q, zRef));
        q.b0 *= g, q.b1 *= g, q.b2 *= g;
        f.m_sections.push_back(q);
    }
    return f;
}

std::complex<double> LegendreFilter::response(double hz) const {
    const Cplx z = std::polar(1.0, 2 * std::numbers::pi * hz / m_sampleRate);
    Cplx h = 1;
    for (const auto& q : m_sections)
        h *= sectionResponse(q, z);
    return h;
}

namespace {

// W sections side by side in one vector, both channels of each: lanes 2k and 2k + 1.
template <std::size_t W> struct Lanes;
template <> struct Lanes<1> {
    typedef double V __attribute__((vector_size(16)));
    typedef long long Mask __attribute__((vector_size(16)));
};
template <> struct Lanes<2> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long Mask __attribute__((vector_size(32)));
};
template <> struct Lanes<4> {
    typedef double V __attribute__((vector_size(64)));
    typedef long long Mask __attribute__((vector_size(64)));
};

// The cascade as a skewed wavefront: at step t section s works on sample t - 2s. Within a step
// the sections are independent, and what one section gives reaches the next two steps later,
// so the steps overlap instead of each waiting for the whole cascade. Every sample still
// passes the sections in order with the same operations and the same alternating guard as one
// sample at a time, so the results are those of the plain loop to the bit (this file is built
// without contraction into fused multiply-adds). NS sections, W per vector.
template <std::size_t NS, bool Stereo, std::size_t W> class Cascade {
public:
    using V = typename Lanes<W>::V;
    using Mask = typename Lanes<W>::Mask;
    static constexpr std::size_t kDelay = 2;
    static constexpr std::size_t P = (NS + W - 1) / W;
    static constexpr std::size_t kLag = kDelay * (NS - 1); // steps from input to output
    static constexpr double kGuard = 1e-8;                 // keeps the recursion away from denormals

    [[gnu::always_inline]] Cascade(const Biquad* q, float* a, float* b, std::size_t n)
        : m_a(a), m_b(b), m_n(n) {
        for (std::size_t s = 0; s < NS; ++s) {
            const std::size_t p = s / W;
            for (std::size_t l = 2 * (s % W); l < 2 * (s % W) + 2; ++l) {
                m_b0[p][l] = q[s].b0, m_b1[p][l] = q[s].b1, m_b2[p][l] = q[s].b2;
                m_a1[p][l] = q[s].a1, m_a2[p][l] = q[s].a2;
                m_start[p][l] = static_cast<long long>(kDelay * s);
            }
        }
        // Lanes past the last section have zero coefficients and feed nothing.
    }

    [[gnu::always_inline]] void run() {
        const std::size_t steps = m_n + kLag;
        std::size_t t = 0;
        for (; t < std::min(kLag, steps); ++t)
            step<true>(t);
        for (; t < steps; ++t)
            step<false>(t);
    }

private:
    // Filling: sections whose first sample has not arrived keep their zero state.
    template <bool Filling> [[gnu::always_inline]] void step(std::size_t t) {
        V sample = {};
        if (t < m_n) {
            sample[0] = m_a[t];
            if constexpr (Stereo)
                sample[1] = m_b[t];
        }
        V x[P];
        if constexpr (W == 1) {
            x[0] = sample;
            for (std::size_t p = 1; p < P; ++p)
                x[p] = m_y2[p - 1];
        } else if constexpr (W == 2) {
            x[0] = __builtin_shufflevector(sample, m_y2[0], 0, 1, 4, 5);
            for (std::size_t p = 1; p < P; ++p)
                x[p] = __builtin_shufflevector(m_y2[p - 1], m_y2[p], 2, 3, 4, 5);
        } else {
            x[0] = __builtin_shufflevector(sample, m_y2[0], 0, 1, 8, 9, 10, 11, 12, 13);
            for (std::size_t p = 1; p < P; ++p)
                x[p] = __builtin_shufflevector(m_y2[p - 1], m_y2[p], 6, 7, 8, 9, 10, 11, 12, 13);
        }
        // Every section holds a sample of t's parity; even samples get +guard.
        const double g = (t & 1) ? -kGuard : kGuard;
        for (std::size_t p = 0; p < P; ++p) {
            const V w = x[p] + g - m_a1[p] * m_w1[p] - m_a2[p] * m_w2[p];
            const V y = m_b0[p] * w + m_b1[p] * m_w1[p] + m_b2[p] * m_w2[p];
            if constexpr (Filling) {
                const Mask on = m_start[p] <= static_cast<long long>(t);
                m_w2[p] = on ? m_w1[p] : m_w2[p];
                m_w1[p] = on ? w : m_w1[p];
            } else {
                m_w2[p] = m_w1[p];
                m_w1[p] = w;
            }
            m_y2[p] = m_y1[p];
            m_y1[p] = y;
        }
        if (t >= kLag) {
            constexpr std::size_t last = (NS - 1) / W, lane = 2 * ((NS - 1) % W);
            m_a[t - kLag] = static_cast<float>(m_y1[last][lane]);
            if constexpr (Stereo)
                m_b[t - kLag] = static_cast<float>(m_y1[last][lane + 1]);
        }
    }

    float* m_a;
    float* m_b;
    std::size_t m_n;
    V m_b0[P] = {}, m_b1[P] = {}, m_b2[P] = {}, m_a1[P] = {}, m_a2[P] = {};
    Mask m_start[P] = {}; // the step at which each lane's section takes its first sample
    V m_w1[P] = {}, m_w2[P] = {};
    V m_y1[P] = {}, m_y2[P] = {}; // the sections' outputs one and two steps back
};

template <std::size_t NS, bool Stereo>
[[gnu::target("avx512f")]] void runWide4(const Biquad* q, float* a, float* b, std::size_t n) {
    Cascade<NS, Stereo, 4>(q, a, b, n).run();
}

template <std::size_t NS, bool Stereo>
[[gnu::target("avx2")]] void runWide2(const Biquad* q, float* a, float* b, std::size_t n) {
    Cascade<NS, Stereo, 2>(q, a, b, n).run();
}

// Wider vectors where the processor has them; the results are the same.
template <std::size_t NS, bool Stereo> void runCascade(const Biquad* q, float* a, float* b, std::size_t n) {
    if (__builtin_cpu_supports("avx512f"))
        runWide4<NS, Stereo>(q, a, b, n);
    else if (__builtin_cpu_supports("avx2"))
        runWide2<NS, Stereo>(q, a, b, n);
    else
        Cascade<NS, Stereo, 1>(q, a, b, n).run();
}

template <bool Stereo> void run(const std::vector<Biquad>& q, float* a, float* b, std::size_t n) {
    if (n == 0)
        return;
    switch (q.size()) {
    case 1:
        return runCascade<1, Stereo>(q.data(), a, b, n);
    case 2:
        return runCascade<2, Stereo>(q.data(), a, b, n);
    case 3:
        return runCascade<3, Stereo>(q.data(), a, b, n);
    case 4:
        return runCascade<4, Stereo>(q.data(), a, b, n);
    case 5:
        return runCascade<5, Stereo>(q.data(), a, b, n);
    case 6:
        return runCascade<6, Stereo>(q.data(), a, b, n);
    case 7:
        return runCascade<7, Stereo>(q.data(), a, b, n);
    case 8:
        return runCascade<8, Stereo>(q.data(), a, b, n);
    case 9:
        return runCascade<9, Stereo>(q.data(), a, b, n);
    case 10:
        return runCascade<10, Stereo>(q.data(), a, b, n);
    default:
        return; // design() never makes more sections than the highest order
    }
}

} // namespace

void LegendreFilter::process(std::span<float> a, std::span<float> b) const {
    run<true>(m_sections, a.data(), b.data(), std::min(a.size(), b.size()));
}

void LegendreFilter::process(std::span<float> a) const {
    run<false>(m_sections, a.data(), nullptr, a.size());
}

} // namespace vxo
