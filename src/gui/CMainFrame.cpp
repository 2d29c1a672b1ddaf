#include "CMainFrame.h"

#include "ChannelServiceDialogs.h"
#include "EffectDialogs.h"
#include "MainMenu.h"
#include "session/Session.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>

namespace vxo {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFrame* pane(const char* objectName, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

} // namespace

CMainFrame::CMainFrame(Session& session, QWidget* parent) : QMainWindow(parent), m_session(session) {
    setObjectName("CMainFrame");
    setWindowTitle("VXO");
    buildMenus();
    buildPanes();
    buildStatusBar();
    connectCommands();
    refreshStatus();
}

void CMainFrame::buildMenus() {
    for (const MenuSpec& spec : mainMenuSpec()) {
        QMenu* menu = menuBar()->addMenu(qs(spec.title));
        for (const MenuEntry& e : spec.entries) {
            if (e.text.empty()) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(qs(e.text));
            a->setEnabled(false); // enabled below once its command exists
            m_actions.emplace(a->text(), a);
        }
    }
}

void CMainFrame::buildPanes() {
    // Transport panel across the top; below it the channel names on the left and, on the
    // right, the waveform, the time ruler and the grid.
    auto* outer = new QSplitter(Qt::Vertical, this);
    outer->setObjectName("MainSplitter");
    auto* transport = pane("WorkPanel", outer);
    transport->setMinimumHeight(90);
    auto* body = new QSplitter(Qt::Horizontal, outer);
    auto* channelPane = pane("ChannelNamePane", body);
    channelPane->setMinimumWidth(140);
    auto* right = new QSplitter(Qt::Vertical, body);
    pane("Audio", right)->setMinimumHeight(100);
    pane("TimeRuler", right)->setMinimumHeight(30);
    pane("MyRightView", right);
    outer->setSizes({90, 600});
    body->setSizes({140, 1000});
    right->setSizes({100, 30, 500});
    setCentralWidget(outer);
}

void CMainFrame::buildStatusBar() {
    auto add = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        statusBar()->addPermanentWidget(l);
        return l;
    };
    m_versionPane = add("Pane101");
    m_pathPane = add("Pane102");
    m_groupPane = add("Pane103");
    m_beatPane = add("Pane104");
    m_cursorPane = add("Pane105");
}

void CMainFrame::refreshStatus() {
    const MyDocument& doc = m_session.document();
    m_versionPane->setText(qs(kVersionText));
    m_pathPane->setText(QString::fromStdString(doc.sequencePath));
    m_groupPane->setText("Work Group: " + QString::fromStdString(doc.h_WhichViewableWorkGroupIsActive));
    QString beat;
    if (doc.h_BeatTrackGuid != 0)
        if (const RawChan* c = m_session.channels().findByKey(doc.h_BeatTrackGuid))
            beat = QString::fromStdString(c->name);
    m_beatPane->setText("Beat Track: " + beat);
    if (m_resolutionGroup) {
        const QString current = QString::number(25 * doc.resolution()) + " msec";
        if (QAction* a = action(current))
            a->setChecked(true);
    }
}

QAction* CMainFrame::action(const QString& text) const {
    const auto it = m_actions.find(text);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::connectCommands() {
    m_resolutionGroup = new QActionGroup(this);
    const std::pair<const char*, int> resolutions[] = {{"25 msec", 1}, {"50 msec", 2}, {"100 msec", 4}};
    for (const auto& [text, units] : resolutions) {
        QAction* a = action(text);
        a->setCheckable(true);
        a->setEnabled(true);
        m_resolutionGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, units = units] { setResolution(units); });
    }
    const std::tuple<const char*, int, int> zooms[] = {
        {"Very Fine", 5, 10}, {"Fine Grid", 10, 20}, {"Medium Grid", 15, 30}, {"Normal Grid", 20, 40}};
    for (const auto& [text, cell, row] : zooms) {
        QAction* a = action(text);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, cell = cell, row = row] { setGridZoom(cell, row); });
    }
    const std::pair<const char*, std::uint16_t> defaults[] = {
        {"Ramp Up", kRampUp}, {"Ramp Down", kRampDown}, {"Level", kLevel}};
    for (const auto& [text, kind] : defaults) {
        QAction* a = action(text);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, kind = kind] { editDefaults(kind); });
    }

    QAction* sticky = action("Manage Sticky Channels");
    sticky->setEnabled(true);
    connect(sticky, &QAction::triggered, this, [this] {
        StickyChannelsModel model(m_session);
        if (!m_session.flags().showMode)
            StickyChannelsDialog(model, this).exec();
    });

    QAction* about = action("About VXO");
    about->setEnabled(true);
    connect(about, &QAction::triggered, this, &CMainFrame::showAbout);
}

void CMainFrame::setResolution(int units25ms) {
    if (m_session.flags().showMode)
        return;
    m_session.setResolution(static_cast<std::uint16_t>(units25ms));
    refreshStatus(); // puts the tick back on the resolution in force when refused
}

void CMainFrame::setGridZoom(int cellPixels, int rowPixels) {
    if (m_session.flags().showMode)
        return;
    m_session.document().h_NumPixelsTimeunit = static_cast<std::uint32_t>(cellPixels);
    m_rowHeight = rowPixels;
    update();
}

void CMainFrame::editDefaults(std::uint16_t kind) {
    if (m_session.flags().showMode)
        return;
    EffectEditorModel model = EffectEditorModel::forDefaults(kind, m_session.document());
    ModifyEffectDialog dialog(model, m_session.prompts(), this);
    if (dialog.exec() == QDialog::Accepted) {
        model.storeDefaults(m_session.document());
        m_session.flags().modified = true;
    }
}

void CMainFrame::showAbout() {
    QMessageBox::about(this, "About VXO", qs(kVersionText));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_session.close({}))
        event->ignore();
    else
        event->accept();
}

} // namespace vxo
