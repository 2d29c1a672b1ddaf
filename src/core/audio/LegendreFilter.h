#pragma once

#include <complex>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vxo {

// Coefficients (index = power of w = omega^2) of the optimum-L characteristic polynomial of the
// order, scaled so that L(1) = 1: |H(j omega)|^2 = 1 / (1 + L(omega^2)).
std::vector<double> optimumLPolynomial(int order);

// Left-half-plane poles of the analog low-pass prototype of the order (-3.01 dB at 1 rad/s),
// conjugate pairs adjacent, the real pole (odd orders) last.
std::vector<std::complex<double>> legendrePrototypePoles(int order);

enum class FilterKind { LowPass, HighPass, BandPass };

// One second-order section in direct form II: y = b0 w + b1 w1 + b2 w2, w = x - a1 w1 - a2 w2.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// A digital Legendre filter: the prototype moved to the wanted frequencies by the bilinear
// transform with prewarping, as a cascade of second-order sections.
class LegendreFilter {
public:
    static constexpr int kMaxOrder = 10;

    // freq: corner (low/high-pass) or centre (band-pass) in Hz; bandwidth only for band-pass.
    // The error is a message for the user.
    static std::expected<LegendreFilter, std::string> design(FilterKind kind, int order, double sampleRate,
                                                             double freq, double bandwidth = 0);

    const std::vector<Biquad>& sections() const { return m_sections; }
    // Complex response at a frequency in Hz.
    std::complex<double> response(double hz) const;

    // Filters two independent channels in place, each from a zero state.
    void process(std::span<float> a, std::span<float> b) const;
    void process(std::span<float> a) const;

private:
    std::vector<Biquad> m_sections;
    double m_sampleRate = 44100;
};

} // namespace vxo
