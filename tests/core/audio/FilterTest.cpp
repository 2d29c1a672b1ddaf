#include "AudioFixtures.h"
#include "audio/AudioFilter.h"
#include "audio/LegendreFilter.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vxo {
namespace {

namespace fs = std::filesystem;

double dB(std::complex<double> h) {
    return 20 * std::log10(std::abs(h));
}

// |H|^2 of the analog prototype at omega.
double prototypeGain(int order, double omega) {
    const auto L = optimumLPolynomial(order);
    double v = 0, w = omega * omega;
    for (std::size_t i = L.size(); i-- > 0;)
        v = v * w + L[i];
    return 1 / std::sqrt(1 + v);
}

TEST(Legendre, CharacteristicPolynomialsMatchThePublishedOnes) {
    const std::vector<std::vector<double>> published = {
        {0, 1}, {0, 0, 1}, {0, 1, -3, 3}, {0, 0, 3, -8, 6}, {0, 1, -8, 28, -40, 20},
    };
    for (std::size_t n = 1; n <= published.size(); ++n) {
        const auto L = optimumLPolynomial(static_cast<int>(n));
        ASSERT_EQ(L.size(), published[n - 1].size()) << n;
        for (std::size_t i = 0; i < L.size(); ++i)
            EXPECT_NEAR(L[i], published[n - 1][i], 1e-9) << "order " << n << " power " << i;
    }
}

TEST(Legendre, PrototypePolesMatchPublishedValues) {
    using C = std::complex<double>;
    const std::vector<std::vector<C>> published = {
        {C(-1, 0)},
        {C(-0.7071, 0.7071), C(-0.7071, -0.7071)},
        {C(-0.3451, 0.9008), C(-0.3451, -0.9008), C(-0.6203, 0)},
    };
    for (std::size_t n = 1; n <= published.size(); ++n) {
        const auto poles = legendrePrototypePoles(static_cast<int>(n));
        ASSERT_EQ(poles.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_LT(std::abs(poles[i] - published[n - 1][i]), 2e-4) << "order " << n << " pole " << i;
    }
    for (int n = 1; n <= 10; ++n) {
        const auto poles = legendrePrototypePoles(n);
        ASSERT_EQ(poles.size(), static_cast<std::size_t>(n));
        for (auto p : poles)
            EXPECT_LT(p.real(), 0) << n;
    }
}

TEST(Legendre, StepestMonotonicCutOffForTheOrder) {
    for (int n = 1; n <= 10; ++n) {
        const auto L = optimumLPolynomial(n);
        // Monotonic: L never decreases over the pass band.
        double prev = -1;
        for (double w = 0; w <= 1.0; w += 0.001) {
            double v = 0;
            for (std::size_t i = L.size(); i-- > 0;)
                v = v * w + L[i];
            EXPECT_GE(v, prev - 1e-12) << n;
            prev = v;
        }
        // Slope at the corner in w: Butterworth (w^n) has n; optimum-L must beat it from order 3.
        double slope = 0;
        for (std::size_t i = 1; i < L.size(); ++i)
            slope += i * L[i];
        if (n >= 3)
            EXPECT_GT(slope, n + 0.5) << n;
        else
            EXPECT_NEAR(slope, n, 1e-9) << n;
    }
}

TEST(LegendreFilter, DigitalResponseIsThePrewarpedPrototype) {
    const double fs = 44100, fc = 1000;
    const double tc = std::tan(std::numbers::pi * fc / fs);
    for (int n : {1, 3, 10}) {
        const auto lp = LegendreFilter::design(FilterKind::LowPass, n, fs, fc);
        const auto hp = LegendreFilter::design(FilterKind::HighPass, n, fs, fc);
        ASSERT_TRUE(lp && hp);
        EXPECT_NEAR(dB(lp->response(fc)), -3.0103, 1e-3) << n;
        EXPECT_NEAR(dB(hp->response(fc)), -3.0103, 1e-3) << n;
        EXPECT_NEAR(std::abs(lp->response(0)), 1.0, 1e-9);
        for (double f : {100.0, 500.0, 900.0, 1500.0, 4000.0}) {
            const double t = std::tan(std::numbers::pi * f / fs);
            EXPECT_NEAR(std::abs(lp->response(f)), prototypeGain(n, t / tc), 1e-6) << n << " lp " << f;
            EXPECT_NEAR(std::abs(hp->response(f)), prototypeGain(n, tc / t), 1e-6) << n << " hp " << f;
        }
    }
    // Order 10 is far steeper than order 3 an octave above the corner.
    EXPECT_LT(dB(LegendreFilter::design(FilterKind::LowPass, 10, fs, fc)->response(2000)), -80);
    EXPECT_GT(dB(LegendreFilter::design(FilterKind::LowPass, 3, fs, fc)->response(2000)), -30);
}

TEST(LegendreFilter, BandPassPeaksAtTheCentreWithEdgesAtMinus3dB) {
    for (int n : {1, 3, 10}) {
        const auto bp = LegendreFilter::design(FilterKind::BandPass, n, 44100, 5000, 1000);
        ASSERT_TRUE(bp);
        EXPECT_EQ(bp->sections().size(), static_cast<std::size_t>(n));
        EXPECT_NEAR(dB(bp->response(4500)), -3.0103, 1e-3) << n;
        EXPECT_NEAR(dB(bp->response(5500)), -3.0103, 1e-3) << n;
        EXPECT_GT(dB(bp->response(5000)), -0.5) << n;
        EXPECT_LT(dB(bp->response(2000)), -9) << n;
    }
}

TEST(LegendreFilter, RefusesFrequenciesOutsideTheBandAndBadOrders) {
    EXPECT_FALSE(LegendreFilter::design(FilterKind::LowPass, 5, 44100, 22050));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::HighPass, 5, 44100, 0));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::HighPass, 5, 44100, -10));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::BandPass, 5, 44100, 30000, 100));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::BandPass, 5, 44100, 5000, 0));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::LowPass, 0, 44100, 800));
    EXPECT_FALSE(LegendreFilter::design(FilterKind::LowPass, 11, 44100, 800));
    EXPECT_EQ(LegendreFilter::design(FilterKind::LowPass, 5, 44100, 22050).error(),
              "The Corner Frequency must be above 0 Hz and below 22050 Hz");
}

TEST(LegendreFilter, SilenceStaysQuietThroughTheDenormalGuard) {
    const auto f = LegendreFilter::design(FilterKind::LowPass, 10, 44100, 800);
    std::vector<float> a(44100, 0.0f), b(44100, 0.0f);
    f->process(a, b);
    for (float v : a)
        EXPECT_LT(std::abs(v), 1e-5f);
}

class FilterRunTest : public ::testing::Test {
protected:
    FilterRunTest() {
        session.document().sequencePath = (dir / "Show.vxo").string();
        session.activateSequenceFolder(session.document().sequencePath);
    }
    // A master copy: 200 Hz on the left, 6 kHz on the right, half a second.
    void writeMaster() {
        std::vector<std::int16_t> s(22050 * 2);
        for (std::size_t i = 0; i < 22050; ++i) {
            s[2 * i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 200 * i / 44100));
            s[2 * i + 1] =
                static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 6000 * i / 44100));
        }
        test::writePcm(work.master, s);
        masterSamples = s;
    }
    static double rms(const std::vector<std::int16_t>& s, int channel, std::size_t from) {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = 2 * from + channel; i < s.size(); i += 2, ++n)
            sum += double(s[i]) * s[i];
        return std::sqrt(sum / n);
    }
    test::TempDir dir;
    FixedClock clock;
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    WorkCopies work = WorkCopies::in(dir.path());
    std::vector<std::int16_t> masterSamples;
};

TEST_F(FilterRunTest, LowPassKeepsTheBassOnTheLeftAndLeavesTheRightAlone) {
    writeMaster();
    FilterSettings s;
    s.mode = kLowPass;
    s.loFreq = 800;
    s.loGain = 2.0;
    const auto loaded = runFilter(session, s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fs::file_size(work.filtered), fs::file_size(work.master));
    const auto out = test::pcmSamples(work.filtered);
    EXPECT_NEAR(rms(out, 0, 4410), 2 * 10000 / std::sqrt(2.0), 400);
    for (std::size_t i = 1; i < out.size(); i += 2)
        ASSERT_NEAR(out[i], masterSamples[i], 1);
    EXPECT_EQ(test::readFile(work.play), test::readFile(work.filtered));
    EXPECT_EQ(loaded->drawnFile, work.filteredDisplay);
    EXPECT_EQ(session.document().filterMode, kLowPass);
    EXPECT_EQ(session.document().h_Lo_Gain, 2.0);
}

TEST_F(FilterRunTest, BothChannelsAndVocalsChooseWhatTheRightCarries) {
    writeMaster();
    FilterSettings s;
    s.mode = kHighPass;
    s.hiFreq = 3000;
    s.both = true;
    ASSERT_TRUE(runFilter(session, s));
    auto out = test::pcmSamples(work.filtered);
    EXPECT_LT(rms(out, 0, 4410), 100);  // 200 Hz removed
    EXPECT_GT(rms(out, 1, 4410), 6500); // 6 kHz kept, filtered

    s.vocals = true; // left: filtered sum; right: the unfiltered right whatever "both" says
    ASSERT_TRUE(runFilter(session, s));
    out = test::pcmSamples(work.filtered);
    EXPECT_GT(rms(out, 0, 4410), 6500);
    for (std::size_t i = 1; i < out.size(); i += 2)
        ASSERT_NEAR(out[i], masterSamples[i], 1);
}

TEST_F(FilterRunTest, LoudResultsSaturateInsteadOfWrapping) {
    std::vector<std::int16_t> s(8820 * 2);
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = 30000; // DC passes a low-pass at unity; gain 4 overflows
    test::writePcm(work.master, s);
    FilterSettings f;
    f.mode = kLowPass;
    f.loGain = 4;
    ASSERT_TRUE(runFilter(session, f));
    const auto out = test::pcmSamples(work.filtered);
    for (std::size_t i = 2 * 4410; i < out.size(); i += 2)
        ASSERT_EQ(out[i], 32767);
}

TEST_F(FilterRunTest, FailuresKeepThePreviousFilteredFileAndPlayCopy) {
    test::writePcm(work.filtered, {7, 7});
    test::writePcm(work.play, {8, 8});
    FilterSettings s;
    s.mode = kBandPass;

    EXPECT_FALSE(runFilter(session, s));
    EXPECT_EQ(prompts.messages().back(), "Error Opening Master Filter File");

    for (const std::string& bad : {std::string("XXXX\4\0\0\0", 8), std::string("OBU\0\0\0\0\0", 8),
                                   std::string("OBU\0\x10\0\0\0", 8) + std::string(12, '\0')}) {
        test::writeFile(work.master, bad);
        EXPECT_FALSE(runFilter(session, s));
        EXPECT_EQ(prompts.messages().back(), "Error Reading Master Filter File");
    }
    writeMaster();
    s.bpFreq = 22050;
    EXPECT_FALSE(runFilter(session, s));
    EXPECT_EQ(prompts.messages().back(), "The Center Frequency must be above 0 Hz and below 22050 Hz");
    EXPECT_EQ(test::pcmSamples(work.filtered), (std::vector<std::int16_t>{7, 7}));
    EXPECT_EQ(test::pcmSamples(work.play), (std::vector<std::int16_t>{8, 8}));
    EXPECT_FALSE(fs::exists(work.filtered.string() + ".saving"));
}

TEST_F(FilterRunTest, ModeNoneReloadsTheUnfilteredSongAndWritesNothing) {
    test::writePcm(dir / "SONG.PCM", {3, 3, 4, 4});
    session.document().h_WavFN = (dir / "SONG.PCM").string();
    test::writePcm(work.filtered, {7, 7});
    FilterSettings s;
    const auto loaded = runFilter(session, s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->drawnFile, dir / "SONG.PCM");
    EXPECT_EQ(test::pcmSamples(work.play), (std::vector<std::int16_t>{3, 3, 4, 4}));
    EXPECT_EQ(test::pcmSamples(work.filtered), (std::vector<std::int16_t>{7, 7}));
}

TEST(FilterSettingsRules, OpeningClampsOrdersAndGainsAndTheRangeCheckRefuses) {
    MyDocument doc;
    doc.h_Lo_Q = 0;
    doc.h_Hi_Q = 12;
    doc.h_BP_Gain = 0.5;
    doc.h_Lo_Gain = 9;
    doc.h_VocalOnly = 1;
    const auto s = FilterSettings::fromDocument(doc);
    EXPECT_EQ(s.loOrder, 1);
    EXPECT_EQ(s.hiOrder, 10);
    EXPECT_EQ(s.bpGain, 1.0);
    EXPECT_EQ(s.loGain, 4.0);
    EXPECT_TRUE(s.vocals);
    EXPECT_FALSE(s.both);
    EXPECT_FALSE(s.rangeError());
    auto t = s;
    t.bpGain = 0.5;
    EXPECT_FALSE(t.rangeError());
    t.bpGain = 0.4;
    EXPECT_TRUE(t.rangeError());
    t = s;
    t.hiOrder = 11;
    EXPECT_TRUE(t.rangeError());
}

} // namespace
} // namespace vxo
