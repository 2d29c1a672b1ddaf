#include "audio/AudioFilter.h"

#include "audio/LegendreFilter.h"
#include "audio/PcmFile.h"
#include "session/Session.h"
#include "support/Bytes.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxo {

FilterSettings FilterSettings::fromDocument(const MyDocument& doc) {
    auto order = [](std::int32_t q) {
        return std::clamp(q, 1, 10);
    };
    auto gain = [](double g) {
        return std::clamp(g, 1.0, 4.0);
    };
    FilterSettings s;
    s.mode = std::clamp(doc.filterMode, 0, 3);
    s.hiFreq = doc.h_Hi_Freq;
    s.hiOrder = order(doc.h_Hi_Q);
    s.hiGain = gain(doc.h_Hi_Gain);
    s.loFreq = doc.h_Lo_Freq;
    s.loOrder = order(doc.h_Lo_Q);
    s.loGain = gain(doc.h_Lo_Gain);
    s.bpFreq = doc.h_BP_Freq;
    s.bpOrder = order(doc.h_BP_Q);
    s.bpGain = gain(doc.h_BP_Gain);
    s.bpBandWidth = doc.h_BP_BandWidth;
    s.vocals = doc.h_VocalOnly != 0;
    return s;
}

void FilterSettings::storeInto(MyDocument& doc) const {
    doc.filterMode = mode;
    doc.h_Hi_Freq = hiFreq;
    doc.h_Hi_Q = hiOrder;
    doc.h_Hi_Gain = hiGain;
    doc.h_Lo_Freq = loFreq;
    doc.h_Lo_Q = loOrder;
    doc.h_Lo_Gain = loGain;
    doc.h_BP_Freq = bpFreq;
    doc.h_BP_Q = bpOrder;
    doc.h_BP_Gain = bpGain;
    doc.h_BP_BandWidth = bpBandWidth;
    doc.h_VocalOnly = vocals ? 1 : 0;
}

std::optional<std::string> FilterSettings::rangeError() const {
    const std::pair<const char*, std::int32_t> orders[] = {
        {"Hi Pass", hiOrder}, {"Lo Pass", loOrder}, {"Band Pass", bpOrder}};
    for (auto [name, q] : orders)
        if (q < 1 || q > 10)
            return std::string("Please enter an integer between 1 and 10 for the ") + name + " Order.";
    const std::pair<const char*, double> gains[] = {
        {"Hi Pass", hiGain}, {"Lo Pass", loGain}, {"Band Pass", bpGain}};
    for (auto [name, g] : gains)
        if (!(g >= 0.5 && g <= 4.0))
            return std::string("Please enter a number between 0.5 and 4 for the ") + name + " Gain.";
    return std::nullopt;
}

namespace {

std::int16_t saturate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

} // namespace

std::optional<std::string> filterFrames(const FilterSettings& s, std::span<const std::int16_t> in,
                                        std::span<std::int16_t> out) {
    const std::size_t n = std::min(in.size(), out.size()) / 2;
    FilterKind kind = FilterKind::LowPass;
    int order = s.loOrder;
    double freq = s.loFreq;
    double gain = s.loGain;
    if (s.mode == kHighPass)
        kind = FilterKind::HighPass, order = s.hiOrder, freq = s.hiFreq, gain = s.hiGain;
    else if (s.mode == kBandPass)
        kind = FilterKind::BandPass, order = s.bpOrder, freq = s.bpFreq, gain = s.bpGain;
    const auto filter = LegendreFilter::design(kind, order, kPcmRate, freq, s.bpBandWidth);
    if (!filter)
        return filter.error();

    std::vector<float> a(n), b(n), r(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float left = in[2 * i] / 32767.0f;
        const float right = in[2 * i + 1] / 32767.0f;
        r[i] = right;
        a[i] = s.vocals ? left + right : left;
        b[i] = s.vocals ? 0.0f : right;
    }
    filter->process(a, b);
    const bool filterRight = s.both && !s.vocals;
    for (std::size_t i = 0; i < n; ++i) {
        // Beyond the 16-bit range the samples saturate rather than wrap into loud clicks.
        out[2 * i] = saturate(a[i] * 32767.0 * gain);
        out[2 * i + 1] = filterRight ? saturate(b[i] * 32767.0 * gain) : saturate(r[i] * 32767.0);
    }
    return std::nullopt;
}

std::optional<LoadedSong> runFilter(Session& session, const FilterSettings& settings) {
    settings.storeInto(session.document());
    session.flags().modified = true; // the filter settings are saved with the sequence
    if (settings.mode == kNoFilter)
        return loadSong(session, {});
    UserPrompts& prompts = session.prompts();
    const WorkCopies work = WorkCopies::in(session.workingFolder());
    auto master = PcmReader::open(work.master);
    if (!master && master.error() == PcmProblem::CannotOpen) {
        prompts.message("Error Opening Master Filter File");
        return std::nullopt;
    }
    PcmWriter out(work.filtered);
    if (!out.open()) {
        prompts.message("Error Opening Filtered Output File");
        return std::nullopt;
    }
    if (!master || master->headerFrames() == 0 || master->framesInFile() < master->headerFrames()) {
        prompts.message("Error Reading Master Filter File");
        return std::nullopt;
    }
    const std::size_t n = master->headerFrames();
    std::vector<std::int16_t> samples(2 * n);
    if (master->read(samples) != n) {
        prompts.message("Error Reading Master Filter File");
        return std::nullopt;
    }
    if (auto error = filterFrames(settings, samples, samples)) {
        prompts.message(*error);
        return std::nullopt;
    }
    if constexpr (std::endian::native != std::endian::little)
        for (auto& v : samples)
            storeLE(reinterpret_cast<std::uint8_t*>(&v), v);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
    if (!out.writeFrames(bytes) || !out.commit()) {
        prompts.message("Error Opening Filtered Output File");
        return std::nullopt;
    }
    SongLoad how;
    how.filtered = true;
    return loadSong(session, how);
}

std::optional<LoadedSong> removeFilter(Session& session) {
    session.document().filterMode = kNoFilter;
    session.flags().modified = true;
    return loadSong(session, {});
}

} // namespace vxo
