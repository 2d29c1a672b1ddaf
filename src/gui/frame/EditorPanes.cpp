// The main window's editing panes: the transport panel, the channel pane, the waveform, the
// time ruler and the grid, the transport keys and the window's remembered layout.
#include "audio/AudioPane.h"
#include "grid/BeatMarkPlacer.h"
#include "frame/CMainFrame.h"
#include "channels/ChannelPane.h"
#include "grid/EffectOperations.h"
#include "output/LiveOutput.h"
#include "grid/MyRightView.h"
#include "grid/TimeRulerPane.h"
#include "audio/Transport.h"
#include "frame/WorkPanel.h"
#include "audio/PcmFile.h"
#include "editor/TimeRuler.h"
#include "model/PlayMark.h"
#include "session/Session.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <QSettings>
#include <QSplitter>

namespace vxo {

namespace {

enum class TransportCommand { None, PlayPause, Pause, Stop, PlayFromMark };

TransportCommand transportCommandOf(int key) {
    switch (key) {
    case Qt::Key_1:
    case Qt::Key_M:
    case Qt::Key_F1:
        return TransportCommand::PlayPause;
    case Qt::Key_2:
    case Qt::Key_Comma:
    case Qt::Key_F3:
        return TransportCommand::Pause;
    case Qt::Key_3:
    case Qt::Key_Period:
    case Qt::Key_F5:
        return TransportCommand::Stop;
    case Qt::Key_4:
    case Qt::Key_Slash:
    case Qt::Key_F7:
        return TransportCommand::PlayFromMark;
    default:
        return TransportCommand::None;
    }
}

} // namespace

void CMainFrame::buildPanes() {
    // Transport panel across the top; below it the channel names on the left and, on the
    // right, the waveform, the time ruler and the grid.
    m_outerSplit = new QSplitter(Qt::Vertical, this);
    m_outerSplit->setObjectName("MainSplitter");
    // On a narrow screen the panel scrolls sideways rather than widening the window.
    auto* panelArea = new QScrollArea(m_outerSplit);
    panelArea->setObjectName("WorkPanelArea");
    panelArea->setFrameShape(QFrame::NoFrame);
    panelArea->setWidgetResizable(true);
    panelArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panel = new WorkPanel(m_session);
    panelArea->setWidget(m_panel);
    panelArea->setMinimumHeight(m_panel->sizeHint().height());
    m_bodySplit = new QSplitter(Qt::Horizontal, m_outerSplit);
    m_bodySplit->setObjectName("BodySplitter");
    m_rightSplit = new QSplitter(Qt::Vertical);
    m_rightSplit->setObjectName("RightSplitter");
    m_audioPane = new Audio(m_rightSplit);
    m_view = new MyRightView(m_session, m_store, m_grid);
    m_ruler = new TimeRulerPane(m_session, m_view->view(), m_rightSplit);
    m_rightSplit->addWidget(m_view);
    m_channelPane = new ChannelPane(m_session, m_grid, m_view->view(), m_bodySplit);
    m_channelPane->alignWith(m_view->viewport());
    m_channelPane->alignStickyWith(m_audioPane);
    connect(m_rightSplit, &QSplitter::splitterMoved, m_channelPane, [this] { m_channelPane->update(); });
    connect(m_outerSplit, &QSplitter::splitterMoved, m_channelPane, [this] { m_channelPane->update(); });
    m_bodySplit->addWidget(m_rightSplit);
    m_outerSplit->setSizes({90, 600});
    m_bodySplit->setSizes({140, 1000});
    m_rightSplit->setSizes({100, 30, 500});
    m_outerSplit->setStretchFactor(1, 1);
    m_bodySplit->setStretchFactor(1, 1);
    m_rightSplit->setStretchFactor(2, 1);
    setCentralWidget(m_outerSplit);
    // The output thread runs from the window's start to its end.
    m_live = std::make_unique<LiveOutput>(m_app);
    m_transport = std::make_unique<Transport>(m_session, m_view->renderer(), m_app);
    m_transport->attachOutput(m_live.get());
}

void CMainFrame::connectEditorCommands() {
    connect(m_view, &MyRightView::viewChanged, this, &CMainFrame::viewMoved);
    connect(m_view, &MyRightView::transportKey, this, &CMainFrame::transportKey);
    connect(m_view, &MyRightView::cursorText, m_cursorPane, &QLabel::setText);
    connect(m_view, &MyRightView::edited, this, [this] {
        m_audioPane->update(); // sticky channels follow their levels
        refreshStatus();
    });
    m_view->chosenColor = [this] { return m_panel->effectColor(); };
    connect(m_channelPane, &ChannelPane::focusToGrid, m_view, [this] { m_view->setFocus(); });
    connect(m_ruler, &TimeRulerPane::focusToGrid, m_view, [this] { m_view->setFocus(); });
    connect(m_ruler, &TimeRulerPane::marksChanged, this, &CMainFrame::marksChanged);

    connect(m_panel, &WorkPanel::playPause, this, [this] { transportKey(Qt::Key_1); });
    connect(m_panel, &WorkPanel::stop, this, [this] { transportKey(Qt::Key_3); });
    connect(m_panel, &WorkPanel::playFromMark, this, [this] { transportKey(Qt::Key_4); });
    connect(m_panel, &WorkPanel::place, this, &CMainFrame::placeFromPanel);
    connect(m_panel, &WorkPanel::custom, this, &CMainFrame::customFromPanel);
    new BeatMarkPlacer(*m_view, *m_transport, *m_editing, m_session);
    // Long work on the window's thread shows the progress window.
    m_editing->setProgress(&m_progress);
    m_transport->setProgress(&m_progress);
    // The copy box stays marked on the grid until Esc, or until a copy or mirror changes it.
    connect(m_editing.get(), &EffectOperations::changed, m_view, [this] {
        const auto& copied = m_editing->commands().copyBox();
        m_view->setCopyMark(copied ? std::optional(gridBoxOf(*copied)) : std::nullopt);
    });
    connect(m_view, &MyRightView::copyMarkCleared, this, [this] { m_editing->commands().clearCopyMark(); });
    connect(m_panel, &WorkPanel::save, this, [this] {
        if (!m_session.flags().showMode)
            m_commands.save();
        afterCommand();
        m_view->setFocus();
    });
    connect(m_panel, &WorkPanel::focusToGrid, m_view, [this] { m_view->setFocus(); });
    connect(m_panel, &WorkPanel::outputClicked, this, [this](bool on) {
        m_panel->setOutputSwitch(m_transport->setOutput(on));
        m_view->setFocus();
    });
    connect(m_transport.get(), &Transport::position, this, &CMainFrame::showPlayPosition);
    connect(m_transport.get(), &Transport::playingChanged, this, [this](bool playing) {
        m_panel->setStatus(playing ? "Playing" : "");
    });
}

int CMainFrame::rowHeight() const {
    return m_view->view().rowHeight();
}

std::size_t CMainFrame::firstGridRow() const {
    return m_view->view().firstRow();
}

void CMainFrame::viewMoved() {
    const GridGeometry& v = m_view->view();
    m_audioPane->setFirstVisibleCell(v.firstCell(), v.cellWidth());
    m_ruler->update();
    m_channelPane->update();
}

void CMainFrame::gridChanged() {
    m_view->contentChanged();
    m_channelPane->update();
}

void CMainFrame::marksChanged() {
    m_panel->showDocument();
    m_panel->setMarkText(QString::fromStdString(playMarkText(m_session.document())));
}

void CMainFrame::transportKey(int key) {
    if (m_session.flags().showMode)
        return;
    switch (transportCommandOf(key)) {
    case TransportCommand::PlayPause:
        m_transport->setBeatTrackActive(m_panel->beatTrackActive());
        m_transport->playPause();
        break;
    case TransportCommand::Pause:
        m_transport->pause();
        break;
    case TransportCommand::Stop:
        m_transport->stop();
        break;
    case TransportCommand::PlayFromMark:
        if (!m_transport->playing())
            m_view->scrollToCell(storedPlayMark(m_session.document()));
        m_transport->setBeatTrackActive(m_panel->beatTrackActive());
        m_transport->playFromMark();
        break;
    case TransportCommand::None:
        break;
    }
    m_view->setFocus();
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
    // Keys the grid did not take: the transport keys while it has no box and no drag.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && !m_view->busy() && transportCommandOf(event->key()) != TransportCommand::None) {
        transportKey(event->key());
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CMainFrame::showPlayPosition(std::optional<std::uint64_t> songFrames) {
    if (!songFrames) {
        m_view->setPlayCell(std::nullopt);
        m_audioPane->clearPosition();
        return;
    }
    const double perCell = framesPerCell(m_session.document().resolution());
    const auto cell = static_cast<std::uint32_t>((static_cast<double>(*songFrames) + perCell / 4) / perCell);
    const GridGeometry& v = m_view->view();
    // The grid pages right once the line passes the cells on screen, and follows it back
    // after a loop restart.
    if (cell >= v.firstCell() + v.cellsOnScreen() && v.cellsOnScreen() > 0)
        m_view->pageRight();
    else if (cell < v.firstCell())
        m_view->scrollToCell(cell);
    m_view->setPlayCell(cell);
    if (!m_panel->disengageAudioDisplay())
        m_audioPane->showPosition(*songFrames);
}

void CMainFrame::placeFromPanel(std::uint16_t kind, bool chosenColor) {
    m_view->placeInBox(kind, chosenColor ? PlaceColor::Chosen : PlaceColor::Channel);
    m_view->setFocus();
}

void CMainFrame::customFromPanel() {
    // As Ctrl+R does on the grid: the last confirmed group and settings, over the box on screen.
    if (!m_session.flags().showMode && m_view->boxActive() && m_view->box()) {
        GridTarget target;
        target.box = selectionOf(*m_view->box());
        m_editing->executeGroup(EffectOperations::ExecuteMode::Repeat, target);
    }
    m_view->setFocus();
}

void CMainFrame::restoreWindowState() {
    m_rememberWindow = true;
    QSettings settings;
    if (restoreGeometry(settings.value("window/geometry").toByteArray())) {
        // A window kept from a larger screen comes back whole on this one.
        if (const QScreen* screen = this->screen()) {
            const QRect avail = screen->availableGeometry();
            // The title bar and borders, once known; before the first show, room for them.
            QSize frame = frameGeometry().size() - geometry().size();
            if (frame.width() <= 0 || frame.height() <= 0)
                frame = QSize(16, 40);
            QRect g = geometry();
            g.setSize(g.size().boundedTo(avail.size() - frame));
            g.moveLeft(std::clamp(g.left(), avail.left(), avail.left() + avail.width() - g.width() - frame.width()));
            g.moveTop(std::clamp(g.top(), avail.top(), avail.top() + avail.height() - g.height() - frame.height()));
            setGeometry(g);
        }
        m_outerSplit->restoreState(settings.value("window/outer").toByteArray());
        m_bodySplit->restoreState(settings.value("window/body").toByteArray());
        m_rightSplit->restoreState(settings.value("window/right").toByteArray());
        return;
    }
    // First run: about 80 % of the screen, never smaller than 1024 x 700 unless the screen is,
    // centred.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size(std::min(avail.width(), std::max(1024, avail.width() * 8 / 10)),
                     std::min(avail.height(), std::max(700, avail.height() * 8 / 10)));
    resize(size);
    move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CMainFrame::saveWindowState() {
    if (!m_rememberWindow)
        return;
    QSettings settings;
    settings.setValue("window/geometry", saveGeometry());
    settings.setValue("window/outer", m_outerSplit->saveState());
    settings.setValue("window/body", m_bodySplit->saveState());
    settings.setValue("window/right", m_rightSplit->saveState());
}

} // namespace vxo
