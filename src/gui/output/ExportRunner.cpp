/*
 * Runs one export at a time: prepares a job, compiles it on a worker thread while a modal progress
 * window polls it, then finishes the job on the calling thread.
 */
#include "output/ExportRunner.h"

#include "support/Progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

namespace vxo {

namespace {

// exchange returns the previous value, so a second call made while one export runs gets true and
// leaves at once.
std::atomic<bool> g_exportRunning{false};

// Filled by the worker, read by the window's timer.
class SharedProgress final : public Progress {
public:
    void begin(std::string_view, std::uint64_t total) override {
        m_total = total;
        m_done = 0;
    }
    void step(std::uint64_t done, std::string_view) override { m_done = done; }
    void end() override {}
    bool cancelled() const override { return m_cancel; }

    void cancel() { m_cancel = true; }
    // Clamps done to total before scaling. For example, 100 of 400 gives 250. A total of 0 gives
    // 0.
    int permille() const {
        const std::uint64_t total = m_total;
        return total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(m_done, total) * 1000 / total);
    }

private:
    // These are atomic because the worker writes them while the UI timer reads them.
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<bool> m_cancel{false};
};

} // namespace

bool runExport(QWidget* parent, Session& session, EffectStore& store, Progress& progress,
               const ExportOptions& options) {
    if (g_exportRunning.exchange(true))
        return false;
    // Clears the flag on every return, including when prepare fails.
    struct Release {
        ~Release() { g_exportRunning = false; }
    } release;

    auto job = ExportJob::prepare(session, store, progress, options);
    if (!job)
        return false;

    SharedProgress shared;
    // The range 0 to 1000 matches permille().
    QProgressDialog window("Compiling for Show", "Cancel", 0, 1000, parent);
    window.setObjectName("ExportProgress");
    window.setWindowTitle("Channel Count");
    window.setWindowModality(Qt::WindowModal);
    window.setMinimumDuration(0);
    window.setAutoClose(false);
    // Without these two settings, reaching the maximum would hide or reset the window before
    // finish runs.
    window.setAutoReset(false);
    QObject::connect(&window, &QProgressDialog::canceled, [&shared] { shared.cancel(); });

    std::atomic<bool> finished{false};
    std::expected<CompileResult, CompileFailure> result = std::unexpected(CompileFailure{});
    // The worker captures locals by reference. join() below runs before they go out of scope, and
    // result is read only after it.
    std::thread worker([&] {
        result = job->compile(shared);
        finished = true;
    });
    QEventLoop loop;
    QTimer timer;
    // Polls every 100 ms. After Cancel the bar is frozen, and the loop ends on the first tick
    // after the worker sets finished.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!shared.cancelled())
            window.setValue(shared.permille());
        if (finished)
            loop.quit();
    });
    timer.start(100);
    loop.exec();
    worker.join();
    window.close();
    return job->finish(result);
}

} // namespace vxo
