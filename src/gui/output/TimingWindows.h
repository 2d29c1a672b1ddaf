#pragma once

#include "MenuHost.h"
#include "audio/AudioPlayer.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace vxo {

class Application;
class Calibration;
class OutputEngine;
class Session;
struct OutputSnapshot;

// The worst lateness of each cell of the playback, in milliseconds, over the song.
class TimingPlot final : public QWidget {
    Q_OBJECT
public:
    explicit TimingPlot(QWidget* parent = nullptr);
    void setLateness(std::vector<float> lateMs);
    const std::vector<float>& lateness() const { return m_late; }
    QSize sizeHint() const override { return {720, 240}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<float> m_late;
};

// "Output Timing": how late each cell's frames left against the audible cell boundary, plotted
// over the song, with the cells missed, while output is on. Follows the engine on a timer.
class OutputTimingView final : public QDialog {
    Q_OBJECT
public:
    explicit OutputTimingView(OutputEngine& engine, QWidget* parent = nullptr);
    // Reads the engine's telemetry again (the timer does it four times a second).
    void refresh();
    TimingPlot* plot() const { return m_plot; }
    QLabel* summary() const { return m_summary; }

private:
    OutputEngine& m_engine;
    TimingPlot* m_plot = nullptr;
    QLabel* m_summary = nullptr;
    QTimer* m_timer = nullptr;
};

// "Calibrate Output Timing": a click once a second on the sound device and the chosen channel
// flashing in step; the sliders move the universe's delay and the audio offset live until the
// light and the click coincide; Save keeps them.
class CalibrateOutputTiming final : public QDialog, private AudioEvents {
    Q_OBJECT
public:
    CalibrateOutputTiming(Application& app, Session& session, QWidget* parent = nullptr);
    ~CalibrateOutputTiming() override;

    QComboBox* universe() const { return m_universe; }
    QSpinBox* channel() const { return m_channel; }
    QPushButton* startButton() const { return m_start; }
    QSlider* delaySlider() const { return m_delay; }
    QSlider* offsetSlider() const { return m_offset; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* status() const { return m_status; }
    Calibration& calibration() { return *m_calibration; }

    void startOrStop();
    void save();

private:
    void playStateChanged(bool) override {}
    void error(std::string_view text) override;
    void universeChosen();
    void showValues();

    Application& m_app;
    Session& m_session;
    std::shared_ptr<const OutputSnapshot> m_sequence;
    std::vector<std::size_t> m_universeIndex; // combo row -> universe slot of the snapshot
    std::unique_ptr<Calibration> m_calibration;
    QComboBox* m_universe = nullptr;
    QSpinBox* m_channel = nullptr;
    QPushButton* m_start = nullptr;
    QSlider* m_delay = nullptr;
    QLabel* m_delayText = nullptr;
    QSlider* m_offset = nullptr;
    QLabel* m_offsetText = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_again = nullptr; // starts the click track over when it has played out
};

// The OutPut menu's timing entries, bound to their actions.
class TimingMenu final : public QObject {
    Q_OBJECT
public:
    TimingMenu(MenuHost& host, const MenuParts& parts);

private:
    MenuHost& m_host;
    Session& m_session;
    Application& m_app;
    QPointer<OutputTimingView> m_view;
};

} // namespace vxo
