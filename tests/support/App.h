#pragma once

#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <filesystem>

namespace vxo::test {

// One process's worth of objects: a session and its store.
struct App {
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    Session session;
    EffectStore store{prompts};
    NoProgress progress;
    explicit App(const std::filesystem::path& home) : session(home, clock, prompts) {}
    ~App() { store.close(); }
};

} // namespace vxo::test
