/*
 * Runs espeak-ng on one worker thread that takes queued word requests in order, synthesises each,
 * and hands the result back through the request object. Before each synthesis the worker installs
 * a thread-local Collecting record; espeak's callback appends samples and phoneme mnemonics to it
 * and stops the synthesis on cancel or deadline. The mnemonics are then translated into ids, and
 * with audio on the samples are played before the request is finished. Whichever of worker or
 * waiting caller finishes a request first sets its result.
 */
#include "faces/SpeechEngine.h"

#include "audio/AudioDevice.h"
#include "audio/SdlAudioDevice.h"
#include "faces/Phonemes.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace vxo {

namespace {

// espeak-ng is one engine per process. It is set up once and kept until the process ends:
// terminating it and setting it up again from another thread hangs in its event thread.
std::atomic<bool> g_engineTaken{false};
// Zero until espeak_Initialize succeeds; it then holds the sample rate, and a later engine skips
// initialisation because it is already positive.
int g_rate = 0; // set by the first engine's thread, read only by later engines' threads

// What the synthesis callback fills; only the worker thread touches it.
struct Collecting {
    SpeechRequest* request = nullptr;
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::string> mnemonics;
    std::vector<std::int16_t> samples;
    bool keepSamples = false;
    bool ended = false;
    bool timedOut = false;
};
// Set only around espeak_Synth on the worker thread; with none set the callback returns 1 and the
// synthesis stops.
thread_local Collecting* t_collecting = nullptr;

// Returning 1 asks espeak-ng to abort the synthesis and 0 to go on; cancel and the deadline are
// checked once per call, so either takes effect at the next block of samples.
int synthCallback(short* wav, int count, espeak_EVENT* events) {
    Collecting* c = t_collecting;
    if (!c)
        return 1;
    if (c->keepSamples && wav && count > 0)
        c->samples.insert(c->samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_PHONEME) {
            const char* s = e->id.string;
            // The phoneme name is a fixed-size field that need not end in NUL, so its length is
            // bounded by the field size.
            c->mnemonics.emplace_back(s, strnlen(s, sizeof e->id.string));
        } else if (e->type == espeakEVENT_MSG_TERMINATED) {
            c->ended = true;
        }
    }
    if (c->request->cancelRequested())
        return 1;
    if (std::chrono::steady_clock::now() > c->deadline) {
        c->timedOut = true;
        return 1;
    }
    return 0;
}

} // namespace

bool SpeechRequest::done() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

bool SpeechRequest::waitFor(std::chrono::milliseconds time) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, time, [this] { return m_done; });
}

void SpeechRequest::cancel() {
    m_cancel = true;
}

SpokenWord SpeechRequest::result() const {
    std::lock_guard lock(m_mutex);
    return m_result;
}

// Only the first call takes effect, so a result set by speak after its wait runs out is not
// overwritten by the worker's later one, nor the reverse.
void SpeechRequest::finish(SpokenWord w) {
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        m_result = std::move(w);
        m_done = true;
    }
    m_cv.notify_all();
}

SpeechEngine::SpeechEngine() : SpeechEngine(Options{}) {}

SpeechEngine::SpeechEngine(Options options) : m_options(std::move(options)) {}

SpeechEngine::~SpeechEngine() {
    stop();
}

std::expected<void, std::string> SpeechEngine::start() {
    if (m_running)
        return {};
    // exchange claims the one process-wide engine atomically, so two engines starting at once
    // cannot both pass.
    if (g_engineTaken.exchange(true))
        return std::unexpected(std::string("the speech engine is already in use"));
    m_quit = false;
    auto started = std::make_shared<std::promise<std::string>>();
    auto answer = started->get_future();
    m_thread = std::thread([this, started] { run(started); });
    // Blocks until the worker has initialised espeak-ng and chosen the voice; an empty string
    // means it is ready and waiting on the queue.
    const std::string error = answer.get();
    if (!error.empty()) {
        m_thread.join();
        // The worker has already returned after reporting the error, so the join is short and the
        // claim can be released.
        g_engineTaken = false;
        return std::unexpected(error);
    }
    m_running = true;
    return {};
}

void SpeechEngine::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Queued words are cancelled under the lock so that the worker, once it sees m_quit,
        // finishes them as cancelled instead of synthesising them.
        for (const auto& r : m_queue)
            r->cancel();
    }
    m_cv.notify_all();
    m_thread.join();
    m_running = false;
    g_engineTaken = false;
}

std::shared_ptr<SpeechRequest> SpeechEngine::request(std::string word) {
    auto r = std::make_shared<SpeechRequest>();
    r->m_word = std::move(word);
    {
        std::lock_guard lock(m_mutex);
        // Checking m_quit under the same lock as stop means no word is queued after the worker has
        // drained the queue.
        if (m_running && !m_quit) {
            m_queue.push_back(r);
            m_cv.notify_all();
            return r;
        }
    }
    // The result carries only the word, with finished, timedOut and cancelled all false.
    SpokenWord w;
    w.word = r->m_word;
    r->finish(std::move(w));
    return r;
}

SpokenWord SpeechEngine::speak(std::string word) {
    auto r = request(std::move(word));
    // The worker gives up on its own at the time-out; the extra second covers a stuck device.
    if (!r->waitFor(m_options.timeout + std::chrono::seconds(1))) {
        r->cancel();
        SpokenWord w;
        w.word = r->m_word;
        w.timedOut = true;
        // The worker may finish the request meanwhile; finish keeps whichever result came first.
        r->finish(w);
    }
    return r->result();
}

void SpeechEngine::run(std::shared_ptr<std::promise<std::string>> started) {
    // Initialisation runs only on the first engine's worker, with synchronous output so samples
    // reach the callback, and with phoneme events on.
    if (g_rate <= 0) {
        g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                   espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        if (g_rate <= 0) {
            started->set_value("espeak-ng could not be started (is espeak-ng-data installed?)");
            return;
        }
        espeak_SetSynthCallback(&synthCallback);
    }
    if (espeak_SetVoiceByName(m_options.voice.c_str()) != EE_OK) {
        started->set_value("espeak-ng has no voice " + m_options.voice);
        return;
    }
    m_rate = g_rate;
    started->set_value({});
    while (true) {
        std::shared_ptr<SpeechRequest> next;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                break;
            next = m_queue.front();
            m_queue.pop_front();
        }
        next->finish(synthesise(*next));
    }
    // Words still queued at quit are finished as cancelled so no waiter is left without a result.
    std::vector<std::shared_ptr<SpeechRequest>> left;
    {
        std::lock_guard lock(m_mutex);
        left.assign(m_queue.begin(), m_queue.end());
        m_queue.clear();
    }
    for (const auto& r : left) {
        SpokenWord w;
        w.word = r->m_word;
        w.cancelled = true;
        r->finish(std::move(w));
    }
}

SpokenWord SpeechEngine::synthesise(SpeechRequest& request) {
    SpokenWord out;
    out.word = request.m_word;
    if (request.cancelRequested()) {
        out.cancelled = true;
        return out;
    }
    Collecting c;
    c.request = &request;
    c.deadline = std::chrono::steady_clock::now() + m_options.timeout;
    c.keepSamples = m_options.audio;
    // The callback finds this record through the thread-local pointer, which is cleared right
    // after because c lives only in this call.
    t_collecting = &c;
    const std::string text = request.m_word;
    const espeak_ERROR r =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    t_collecting = nullptr;
    // In synchronous mode a synthesis that returns whole has reached the end of the utterance.
    out.finished = r == EE_OK && !c.timedOut && !request.cancelRequested();
    out.timedOut = c.timedOut;
    out.cancelled = request.cancelRequested();
    PhonemeRecorder recorder;
    for (const std::string& m : c.mnemonics)
        for (const int id : espeakPhonemeIds(m))
            recorder.add(id);
    out.mnemonics = std::move(c.mnemonics);
    out.ids = recorder.ids();
    // Sound is played only for a synthesis that ran to its end, and within the same deadline, so
    // synthesis and playback share one time-out.
    if (out.finished && m_options.audio && !c.samples.empty())
        play(c.samples, m_rate, request, c.deadline);
    return out;
}

void SpeechEngine::play(const std::vector<std::int16_t>& samples, int rate, const SpeechRequest& request,
                        std::chrono::steady_clock::time_point deadline) {
    std::unique_ptr<AudioDevice> device =
        m_options.device ? m_options.device() : std::make_unique<SdlAudioDevice>();
    if (!device)
        return;
    // The device takes 16-bit stereo: each mono sample goes to both sides.
    std::vector<std::uint8_t> stereo(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The sample's bits are taken as unsigned to split them low byte first: -2 is 0xFFFE,
        // giving FE FF in both the left and right halves of the four-byte frame.
        const auto u = static_cast<std::uint16_t>(samples[i]);
        stereo[i * 4] = stereo[i * 4 + 2] = static_cast<std::uint8_t>(u & 0xFF);
        stereo[i * 4 + 1] = stereo[i * 4 + 3] = static_cast<std::uint8_t>(u >> 8);
    }
    // Held by shared pointer so the device's callback keeps its own reference to the flag.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    if (!device->open(rate, [finished] { *finished = true; }))
        return; // no sound device: the word is not heard
    device->play(stereo);
    // Polls every 10 ms until the device reports the end of playback, the word is cancelled or the
    // deadline passes; the device is closed in each case.
    while (!*finished && !request.cancelRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    device->close();
}

} // namespace vxo
