#pragma once

#include <filesystem>
#include <string>

namespace vxo {

// The last-chance handler for fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP). It runs on
// a stack of its own, so a stack overflow is reported too, and does only async-signal-safe
// work: the report text (and a dump beside it: registers, memory map and the top of the
// faulting stack) goes into the folder from a buffer prepared at installation, then the signal
// kills the process as it would have. The user's statement is asked, and the effects store
// checked through its crash marker, at the next start.
//
// Installed once per process, from main, before other threads start.
void installCrashHandler(const std::filesystem::path& reportFolder);

// Raised by the audio reader while it parses a file: a crash meanwhile is blamed on the file.
void setReadingAudio(bool on);
struct ReadingAudio {
    ReadingAudio() { setReadingAudio(true); }
    ~ReadingAudio() { setReadingAudio(false); }
    ReadingAudio(const ReadingAudio&) = delete;
    ReadingAudio& operator=(const ReadingAudio&) = delete;
};

// Faults for real in this process (crash-test): "segv", "intdiv", "ill" or "stack". Returns
// only for an unknown kind.
void crashOnPurpose(const std::string& kind);

} // namespace vxo
