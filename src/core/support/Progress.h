#pragma once

#include <cstdint>
#include <string_view>

namespace vxo {

// The progress window of long loops ("Channel Count" / "Working Element" / a text line).
// The desktop shows a dialog, vxo-cli writes to standard error, tests record.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void begin(std::string_view title, std::uint64_t total) = 0;
    virtual void step(std::uint64_t done, std::string_view text = {}) = 0;
    virtual void end() = 0;
    // True when the user asked to stop; long work checks it between steps.
    virtual bool cancelled() const { return false; }
};

// Does nothing: for callers that need no progress.
class NoProgress final : public Progress {
public:
    void begin(std::string_view, std::uint64_t) override {}
    void step(std::uint64_t, std::string_view) override {}
    void end() override {}
};

} // namespace vxo
