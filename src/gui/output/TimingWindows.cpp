// The output timing windows: the lateness of the cells over the song, and the calibration of
// a slow controller's delay and the sound device's offset.
#include "output/TimingWindows.h"

#include "desk/Application.h"
#include "desk/Calibration.h"
#include "output/LiveOutput.h"
#include "output/OutputEngine.h"
#include "output/OutputSnapshot.h"
#include "session/Session.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vxo {

namespace {

// Put in front of the summary text whenever the engine reports that output is not active.
constexpr const char* kOutputOff = "Output is Off";

} // namespace

// The background is left unfilled because paintEvent paints every pixel of the widget itself.
TimingPlot::TimingPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("TimingPlot");
    setMinimumSize(360, 160);
    setAutoFillBackground(false);
}

// Each value is one cell's lateness in milliseconds; a negative value marks a missed cell.
// update() only schedules a repaint, so several calls before the next paint draw once.
void TimingPlot::setLateness(std::vector<float> lateMs) {
    m_late = std::move(lateMs);
    update();
}

void TimingPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 28));
    // The 48 px left margin holds the millisecond labels and the 22 px bottom margin holds the
    // cell labels. The plot area is what remains.
    const int left = 48, bottom = 22, top = 10, right = 10;
    const QRect area(left, top, width() - left - right, height() - top - bottom);
    // The scale grows in whole milliseconds from 5 so that a good run looks flat and a bad
    // one is still on the plot.
    float worst = 0;
    for (float v : m_late)
        worst = std::max(worst, v);
    // For example, a worst lateness of 3.2 ms gives a scale of 5 and one of 7.3 ms gives 8. With a
    // scale of 8, the gridlines are labelled 0.0, 1.6, 3.2, 4.8, 6.4 and 8.0 ms.
    const float scale = std::max(5.0f, std::ceil(worst));
    p.setPen(QColor(70, 70, 80));
    p.setFont(QFont(font().family(), 8));
    // There are six gridlines, from the bottom (k = 0) to the top (k = 5). The pen switches to the
    // light colour for each label and back to the dark one for the next line.
    for (int k = 0; k <= 5; ++k) {
        const int y = area.bottom() - area.height() * k / 5;
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(QColor(170, 170, 180));
        p.drawText(QRect(0, y - 8, left - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(scale * static_cast<float>(k) / 5.0f, 'f', 1) + " ms");
        p.setPen(QColor(70, 70, 80));
    }
    p.setPen(QColor(170, 170, 180));
    p.drawText(QRect(area.left(), area.bottom() + 4, area.width(), 16), Qt::AlignLeft, "Cell 0");
    // This label shows the index of the last cell. With no data it shows "Cell 0", the same as the
    // left label.
    p.drawText(QRect(area.left(), area.bottom() + 4, area.width(), 16), Qt::AlignRight,
               "Cell " + QString::number(m_late.empty() ? 0 : m_late.size() - 1));
    // With no data, only the gridlines and labels are drawn.
    if (m_late.empty())
        return;
    // One column per pixel: the worst cell that falls in it; cells that were missed in red.
    const int columns = std::max(1, area.width());
    for (int x = 0; x < columns; ++x) {
        // Each column maps to a range of cells [from, to). With 1000 cells over 400 px, column 1
        // covers cells 2 to 4. With 100 cells over 400 px, the max with from + 1 makes about four
        // neighbouring columns repeat the same cell, so no column is left empty.
        const std::size_t from = m_late.size() * static_cast<std::size_t>(x) / static_cast<std::size_t>(columns);
        const std::size_t to = std::max(from + 1, m_late.size() * static_cast<std::size_t>(x + 1) / static_cast<std::size_t>(columns));
        // v starts at -1, so a column whose cells were all missed draws no bar, only the red tick.
        // A missed cell's negative value never raises v above a sent cell's value.
        float v = -1;
        bool missed = false;
        for (std::size_t i = from; i < to && i < m_late.size(); ++i) {
            v = std::max(v, m_late[i]);
            missed = missed || m_late[i] < 0;
        }
        const int px = area.left() + x;
        if (missed) {
            p.setPen(QColor(200, 60, 60));
            p.drawLine(px, area.bottom(), px, area.bottom() - 4);
        }
        if (v >= 0) {
            // The bar is clipped at the scale. For example, an area 128 px high with a scale of 5
            // and v = 2.5 gives a bar of 64 px. Bars over 1 ms are amber and the rest are green.
            const int h = static_cast<int>(std::lround(static_cast<float>(area.height()) * std::min(v, scale) / scale));
            p.setPen(v > 1.0f ? QColor(240, 180, 60) : QColor(90, 200, 120));
            p.drawLine(px, area.bottom(), px, area.bottom() - h);
        }
    }
}

// The timer is parented to the dialog, so it stops with it. It calls refresh every 250 ms. The
// direct refresh at the end fills the plot before the first tick.
OutputTimingView::OutputTimingView(OutputEngine& engine, QWidget* parent) : QDialog(parent), m_engine(engine) {
    setObjectName("OutputTimingView");
    setWindowTitle("Output Timing");
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel("Lateness of Each Cell Against the Sound Heard (ms)", this);
    layout->addWidget(caption);
    m_plot = new TimingPlot(this);
    layout->addWidget(m_plot, 1);
    m_summary = new QLabel(this);
    m_summary->setObjectName("TimingSummary");
    layout->addWidget(m_summary);
    auto* close = new QPushButton("Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &OutputTimingView::refresh);
    m_timer->start(250);
    resize(760, 340);
    refresh();
}

// Each tick copies the whole lateness series into the plot and rewrites the summary from the same
// telemetry.
void OutputTimingView::refresh() {
    const TimingTelemetry& t = m_engine.telemetry();
    const TimingStats s = t.stats();
    m_plot->setLateness(t.lateness());
    QString text = QString("Cells Sent: %1   Cells Missed: %2   Sent Twice: %3   Late p50 %4 ms   p99 %5 ms   max %6 ms")
                       .arg(s.cellsSent)
                       .arg(s.cellsMissed)
                       .arg(s.cellsDuplicated)
                       .arg(s.p50Ms, 0, 'f', 2)
                       .arg(s.p99Ms, 0, 'f', 2)
                       .arg(s.maxMs, 0, 'f', 2);
    if (!m_engine.outputActive())
        text = QString(kOutputOff) + "   " + text;
    m_summary->setText(text);
}

// The Calibration is given this dialog, through its private AudioEvents base, as the receiver of
// its play-state and error reports.
CalibrateOutputTiming::CalibrateOutputTiming(Application& app, Session& session, QWidget* parent)
    : QDialog(parent), m_app(app), m_session(session),
      m_calibration(std::make_unique<Calibration>(app, static_cast<AudioEvents&>(*this))) {
    setObjectName("CalibrateOutputTiming");
    setWindowTitle("Calibrate Output Timing");
    setMinimumWidth(520); // the sliders want room for fine steps
    // The snapshot is built once, when the dialog opens, so later edits to the session are not
    // seen until it is opened again.
    m_sequence = buildSnapshot(session.document(), session.channels(), session.tables(), {}, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("A click sounds once a second and the channel flashes with it.\n"
                                 "Move the sliders until the light and the click come together.",
                                 this));
    auto* form = new QFormLayout;
    m_universe = new QComboBox(this);
    // Control universes, RS485 universes and universes without slots are skipped. m_universeIndex
    // records the snapshot index of each row that is kept. For universes [control, A, RS485, C],
    // row 0 maps to 1 and row 1 maps to 3.
    for (std::size_t i = 0; i < m_sequence->universes.size(); ++i) {
        const UniversePlan& u = m_sequence->universes[i];
        if (u.isControl() || u.protocol == Protocol::RS485 || u.slots.empty())
            continue;
        m_universe->addItem("Universe " + QString::number(u.universe));
        m_universeIndex.push_back(i);
    }
    form->addRow("Universe", m_universe);
    m_channel = new QSpinBox(this);
    // Channels are shown 1-based. universeChosen sets the maximum to the universe's slot count,
    // and startOrStop subtracts one when it passes the channel on.
    m_channel->setMinimum(1);
    form->addRow("Channel", m_channel);
    m_delay = new QSlider(Qt::Horizontal, this);
    m_delay->setRange(0, static_cast<int>(kMaxUniverseDelayMs));
    m_delayText = new QLabel(this);
    form->addRow(m_delayText, m_delay);
    m_offset = new QSlider(Qt::Horizontal, this);
    m_offset->setRange(-kMaxAudioOffsetMs, kMaxAudioOffsetMs);
    m_offsetText = new QLabel(this);
    form->addRow(m_offsetText, m_offset);
    layout->addLayout(form);
    m_status = new QLabel(this);
    m_status->setObjectName("CalibrationStatus");
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton("Start", this);
    m_save = new QPushButton("Save", this);
    auto* close = new QPushButton("Close", this);
    buttons->addWidget(m_start);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The sliders push each move to the calibration at once, whether or not it is running, so the
    // effect is seen while the click plays.
    connect(m_universe, &QComboBox::currentIndexChanged, this, [this] { universeChosen(); });
    connect(m_start, &QPushButton::clicked, this, &CalibrateOutputTiming::startOrStop);
    connect(m_save, &QPushButton::clicked, this, &CalibrateOutputTiming::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delay, &QSlider::valueChanged, this, [this](int ms) {
        m_calibration->setDelayMs(ms);
        showValues();
    });
    connect(m_offset, &QSlider::valueChanged, this, [this](int ms) {
        m_calibration->setOffsetMs(ms);
        showValues();
    });
    m_again = new QTimer(this);
    // Every 500 ms, a running calibration whose player has stopped is stopped and started again.
    // Starting again re-applies both slider values.
    connect(m_again, &QTimer::timeout, this, [this] {
        AudioPlayer* player = m_app.songPlayerIfAny();
        if (m_calibration->running() && player && player->state() == AudioPlayer::Stopped) {
            startOrStop(); // the track played out: stop, and start it again
            startOrStop();
        }
    });
    m_again->start(500);

    // The universe combo was connected only after it was filled, so it never reported the first
    // row. Setting the saved offset here also reaches the calibration through valueChanged when
    // the value differs from 0.
    m_offset->setValue(m_app.audioOffsetMs());
    // Called by hand because filling the combo happened before the connection and raised no call.
    // It loads the first universe's channel range and saved delay.
    universeChosen();
    if (m_universeIndex.empty()) {
        m_start->setEnabled(false);
        m_status->setText("No Universe to Calibrate");
    }
}

// The click and the flashing are stopped before the Calibration, which holds this dialog as its
// AudioEvents, is destroyed with the members.
CalibrateOutputTiming::~CalibrateOutputTiming() { m_calibration->stop(); }

// The text is copied into a QString at once, since the string_view need not outlive the call. The
// queued call then sets the label in the dialog's own thread, from the event loop.
void CalibrateOutputTiming::error(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QMetaObject::invokeMethod(this, [this, message] { m_status->setText(message); }, Qt::QueuedConnection);
}

// The row is -1 when the combo is empty, and nothing then changes. Setting the delay slider pushes
// the saved delay to the calibration through valueChanged. The explicit showValues covers the case
// where the value did not change.
void CalibrateOutputTiming::universeChosen() {
    const int row = m_universe->currentIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= m_universeIndex.size())
        return;
    const UniversePlan& u = m_sequence->universes[m_universeIndex[static_cast<std::size_t>(row)]];
    m_channel->setMaximum(static_cast<int>(u.slots.size()));
    std::vector<std::uint32_t> one = {u.universe};
    const auto timing = readOutputTiming(m_app.settings(), one);
    m_delay->setValue(static_cast<int>(timing.delayOf(u.universe)));
    showValues();
}

void CalibrateOutputTiming::showValues() {
    m_delayText->setText("Universe Delay " + QString::number(m_delay->value()) + " ms");
    m_offsetText->setText("Audio Offset " + QString::number(m_offset->value()) + " ms");
}

// The universe and channel are given to the calibration only at start, so they are locked while it
// runs and unlocked on stop.
void CalibrateOutputTiming::startOrStop() {
    if (m_calibration->running()) {
        m_calibration->stop();
        m_start->setText("Start");
        m_status->setText("Stopped");
        m_universe->setEnabled(true);
        m_channel->setEnabled(true);
        return;
    }
    const int row = m_universe->currentIndex();
    if (row < 0)
        return;
    // The calibration start returns a result carrying an error text. On failure, the text is shown
    // and the buttons stay as they were.
    const auto started = m_calibration->start(*m_sequence, m_universeIndex[static_cast<std::size_t>(row)],
                                              static_cast<std::size_t>(m_channel->value() - 1));
    if (!started) {
        m_status->setText(QString::fromStdString(started.error()));
        return;
    }
    // The calibration starts from the saved values; the sliders move them from there.
    m_calibration->setDelayMs(m_delay->value());
    m_calibration->setOffsetMs(m_offset->value());
    m_start->setText("Stop");
    m_status->setText("Playing - Click Once a Second");
    m_universe->setEnabled(false);
    m_channel->setEnabled(false);
}

// The delay is stored per universe in the application settings. The offset applies to the whole
// application.
void CalibrateOutputTiming::save() {
    // The values of the sliders are what is kept, whether or not the click plays.
    const int row = m_universe->currentIndex();
    if (row >= 0) {
        const UniversePlan& u = m_sequence->universes[m_universeIndex[static_cast<std::size_t>(row)]];
        setUniverseDelay(m_app.settings(), u.universe, static_cast<std::uint32_t>(m_delay->value()));
    }
    m_calibration->setDelayMs(m_delay->value());
    m_calibration->setOffsetMs(m_offset->value());
    m_app.setAudioOffsetMs(m_offset->value());
    m_status->setText("Saved");
}

TimingMenu::TimingMenu(MenuHost& host, const MenuParts& parts)
    : m_host(host), m_session(parts.session), m_app(parts.live.application()) {
    // The calibration dialog is modal and built fresh on each use, over the main window. It opens
    // only when the session has channels.
    bindCommand(m_host, this, MenuId::CalibrateOutputTiming, [this] {
        if (!haveChannels(m_session))
            return;
        CalibrateOutputTiming dialog(m_app, m_session, &m_host.mainWindow());
        dialog.exec();
    });
    bindCommand(m_host, this, MenuId::OutputTimingView, [this] {
        // Only one timing view exists at a time. WA_DeleteOnClose deletes it when closed and the
        // QPointer then becomes null, so the next command builds a new one. Otherwise the existing
        // one is shown and raised.
        if (!m_view) {
            m_view = new OutputTimingView(m_app.engine(), &m_host.mainWindow());
            m_view->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_view->show();
        m_view->raise();
    });
}

} // namespace vxo
