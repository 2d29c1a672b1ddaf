#pragma once
// The terminal's side of the output engine for the commands that drive controllers live.
#include "Commands.h"

#include "audio/AudioPlayer.h"
#include "desk/Application.h"
#include "output/OutputEngine.h"
#include "output/OutputTiming.h"

#include <atomic>
#include <charconv>
#include <map>
#include <ostream>

namespace vxo::cli {

// Error slot texts go to the terminal at once; the slot is free again right after.
class PrintOutputEvents final : public OutputEvents {
public:
    explicit PrintOutputEvents(std::ostream& err) : m_err(err) {}
    void errorPosted(int slot, const std::string& text) override {
        m_err << text << std::endl;
        if (m_slots)
            m_slots->free(slot);
        m_posted = true;
    }
    void endOfRange() override { m_end = true; }
    void attach(ErrorSlots& slots) { m_slots = &slots; }
    bool anyPosted() const { return m_posted; }

private:
    std::ostream& m_err;
    ErrorSlots* m_slots = nullptr;
    std::atomic<bool> m_end{false};
    std::atomic<bool> m_posted{false};
};

class QuietAudioEvents final : public AudioEvents {
public:
    explicit QuietAudioEvents(std::ostream& err) : m_err(err) {}
    void playStateChanged(bool) override {}
    void error(std::string_view text) override { m_err << text << std::endl; }

private:
    std::ostream& m_err;
};

// "--com N=PATH" words taken out of the arguments; false with a message on a malformed one.
inline bool takeComMap(Context& ctx, std::vector<std::string>& words, std::map<std::uint32_t, std::string>& map) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string value;
        if (words[i] == "--com" && i + 1 < words.size())
            value = words[++i];
        else if (words[i].starts_with("--com="))
            value = words[i].substr(6);
        else {
            rest.push_back(words[i]);
            continue;
        }
        const auto eq = value.find('=');
        std::uint32_t n = 0;
        const auto [p, ec] = std::from_chars(value.data(), value.data() + (eq == std::string::npos ? 0 : eq), n);
        if (eq == std::string::npos || ec != std::errc() || p != value.data() + eq || n == 0 || eq + 1 >= value.size()) {
            ctx.err << "vxo-cli: --com takes N=PATH (a COM port number and a device path)\n";
            return false;
        }
        map[n] = value.substr(eq + 1);
    }
    words = std::move(rest);
    return true;
}

// "--delay U=MS" (repeatable) and "--sync-universe N" of a live command; false with a message.
inline bool takeTimingOverrides(Context& ctx, const std::vector<std::string>& delays,
                                const std::optional<std::string>& sync, bool syncGiven, TimingOverrides& out) {
    for (const auto& d : delays) {
        auto parsed = parseUniverseDelay(d);
        if (!parsed) {
            ctx.err << "vxo-cli: " << parsed.error() << '\n';
            return false;
        }
        out.delayMs[parsed->first] = parsed->second;
    }
    if (syncGiven) {
        auto n = sync ? parseSyncUniverse(*sync) : std::unexpected(std::string("--sync-universe needs a value"));
        if (!n) {
            ctx.err << "vxo-cli: " << n.error() << '\n';
            return false;
        }
        out.syncUniverse = *n;
    }
    return true;
}

// The application's output for one command, its error-slot texts printed on the terminal.
// The engine stops and its ports close before the printer goes.
class TerminalOutput {
public:
    TerminalOutput(Context& ctx, std::map<std::uint32_t, std::string> comPaths)
        : m_app(ctx.app), m_events(ctx.err) {
        m_app.setComPaths(std::move(comPaths));
        m_app.prepareSourceId();
        m_app.routeOutputEvents(&m_events);
        m_events.attach(m_app.engine().errors());
    }
    ~TerminalOutput() {
        m_app.shutDownOutput();
        m_app.routeOutputEvents(nullptr);
    }
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    OutputEngine& engine() { return m_app.engine(); }
    PrintOutputEvents& events() { return m_events; }

private:
    Application& m_app;
    PrintOutputEvents m_events;
};

} // namespace vxo::cli
