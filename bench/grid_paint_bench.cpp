// Painting one full-HD screen of the grid at the finest zoom, 100 rows of dense effects,
// against the floor of any cell painter: one QPainter::fillRect per cell into the same image,
// in the same run.
#include "grid/GridPainter.h"
#include "channels/DisplayGroups.h"
#include "editor/GridGeometry.h"
#include "editor/Renderer.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint32_t kRows = 100;
constexpr std::uint32_t kCells = 12000;

template <typename F> double bestOf(int rounds, F&& f) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path folder = fs::temp_directory_path() / ("vxo-grid-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    vxo::SystemClock clock;
    vxo::ScriptedPrompts prompts;
    vxo::Session session(folder / "home", clock, prompts);
    session.document().h_SizeOfDataArrayForAudioAndOutput = kCells;
    vxo::EffectStore store(prompts);
    store.open(folder, "Bench");
    vxo::GridRows rows;
    {
        // Back-to-back ramps and levels of 2 to 4 cells; every other row RGB.
        vxo::EffectStore::Batch batch(store);
        for (std::uint32_t r = 0; r < kRows; ++r) {
            vxo::ChannelSpec spec;
            spec.key = r + 1;
            spec.name = "Row " + std::to_string(r);
            spec.rgb = r % 2;
            spec.color = 0x3080FF;
            vxo::RawChan& ch = *session.addChannel(spec);
            rows.rows.push_back(ch.key);
            for (std::uint32_t cell = 0, n = 0; cell < kCells; ++n) {
                vxo::EffectData e;
                e.E_Guid = session.keys().next();
                e.E_Cmd = n % 3 == 0 ? vxo::kLevel : n % 3 == 1 ? vxo::kRampUp : vxo::kRampDown;
                e.E_Length = static_cast<std::uint16_t>(2 + (n + r) % 3);
                e.E_StartValue = e.E_Cmd == vxo::kRampDown ? 100.0f : 0.0f;
                e.E_EndValue = e.E_Cmd == vxo::kRampDown ? 0.0f : 100.0f;
                e.E_LevelValue = 70.0f;
                e.E_RGBcolor = 0x00FF00 + n % 255;
                store.addEffect(e);
                ch.ChanEffects.set(cell, e.E_Guid);
                cell += e.E_Length;
            }
        }
        batch.commit();
    }
    vxo::Renderer renderer(session, store);
    for (std::size_t i = 0; i < session.channels().size(); ++i)
        renderer.renderChannel(session.channels()[i]);

    vxo::GridGeometry view;
    view.setZoom(vxo::kVeryFine);
    view.setContent(kCells, rows.rows.size());
    view.setClientSize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    vxo::GridPainter painter(store);

    const int rounds = 30;
    // The first screen after an edit reads its effects from the store.
    const double cold = bestOf(5, [&] {
        painter.effectsChanged();
        painter.paint(image, session, rows, view);
    });
    const double grid = bestOf(rounds, [&] { painter.paint(image, session, rows, view); });
    // The floor: one colour per cell, one fillRect each, over the same cells.
    const std::uint32_t cellsOnScreen = view.cellsOnScreen();
    std::vector<QColor> colours(kRows * cellsOnScreen);
    for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::uint32_t c = 0; c < cellsOnScreen; ++c) {
            const vxo::RawChan& ch = session.channels()[r];
            colours[r * cellsOnScreen + c] = QColor::fromRgb(static_cast<QRgb>(ch.colors.empty() ? ch.color : ch.colors[c]));
        }
    const double floor = bestOf(rounds, [&] {
        QPainter p(&image);
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < cellsOnScreen; ++c)
                p.fillRect(static_cast<int>(c) * 5, static_cast<int>(r) * 10, 5, 10, colours[r * cellsOnScreen + c]);
    });
    // The last screen: every effect that could still reach into it is looked at, not only the nearest.
    view.scrollToCell(kCells);
    const double coldEnd = bestOf(5, [&] {
        painter.effectsChanged();
        painter.paint(image, session, rows, view);
    });
    const double gridEnd = bestOf(rounds, [&] { painter.paint(image, session, rows, view); });
    std::printf("grid paint, %dx%d at 5 px cells, %u rows x %u cells: %.2f ms (first screen after an edit %.2f ms)\n",
                kWidth, kHeight, kRows, cellsOnScreen, grid, cold);
    std::printf("the same at the end of %u cells: %.2f ms (first screen after an edit %.2f ms)\n", kCells, gridEnd,
                coldEnd);
    std::printf("baseline (one fillRect per cell): %.2f ms\n", floor);
    std::printf("ratio: %.2f (target <= 2.0)\n", grid / floor);
    std::printf("ratio at the end: %.2f (target <= 2.0)\n", gridEnd / floor);
    store.close();
    fs::remove_all(folder);
    return 0;
}
