/*
 * Builds the transport panel and turns its clicks into signals for the main window to act on.
 * Buttons, check boxes and radios are laid out on one grid. Effect buttons emit place with a kind
 * and whether to use the panel's colour, and the panel keeps that colour itself. The beat-track
 * box and the stop radios read and write the session's open document directly. The window pushes
 * the speed, mark and status texts in through setters and reads the option boxes back through
 * getters.
 */
#include "frame/WorkPanel.h"

#include "qt/BgrColor.h"
#include "model/EffectData.h"
#include "session/Session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace vxo {

// Shown when Beat Track Active is ticked while the document names no beat-track channel.
inline constexpr std::string_view kNoBeatTrackYet =
    "You have not Selected a Channel to be Your Beat Track Yet\r\n\r\nSee Manage Channels Menu";

// Controls are created with the panel as parent, so Qt deletes them with it.
WorkPanel::WorkPanel(Session& session, QWidget* parent) : QFrame(parent), m_session(session) {
    setObjectName("WorkPanel");
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);

    // Three rows of transport, effect buttons and options, and the stop choices in a row under
    // them: narrow enough for a window on a 1366-pixel screen.
    QPushButton* play = button("PlayPause", "Play / Pause", 1008);
    QPushButton* stopButton = button("Stop", "Stop", 1010);
    QPushButton* fromMark = button("PlayFromMark", "Play From Mark", 1011);
    connect(play, &QPushButton::clicked, this, &WorkPanel::playPause);
    connect(stopButton, &QPushButton::clicked, this, &WorkPanel::stop);
    connect(fromMark, &QPushButton::clicked, this, &WorkPanel::playFromMark);
    grid->addWidget(play, 0, 0);
    grid->addWidget(stopButton, 0, 1);
    // Play From Mark spans columns 2 and 3, above the mark text in column 3.
    grid->addWidget(fromMark, 0, 2, 1, 2);

    grid->addWidget(new QLabel("Play Speed", this), 1, 0);
    m_speed = new QLabel("Full Speed", this);
    m_speed->setObjectName("SpeedText");
    grid->addWidget(m_speed, 1, 1);
    grid->addWidget(new QLabel("Mark At:", this), 1, 2);
    m_mark = new QLineEdit(this);
    m_mark->setObjectName("MarkText");
    m_mark->setReadOnly(true);
    m_mark->setFocusPolicy(Qt::NoFocus);
    m_mark->setMaximumWidth(90);
    grid->addWidget(m_mark, 1, 3);
    m_status = new QLabel(this);
    m_status->setObjectName("StatusLine");
    m_status->setStyleSheet("color: #0000c0");
    grid->addWidget(m_status, 2, 0, 1, 4);

    // Effect buttons: plain ones use the channel's colour, coloured ones the panel's.
    const std::tuple<const char*, const char*, int, std::uint16_t> plain[] = {
        {"PlaceLevel", "Level", 1027, kLevel}, {"PlaceRampUp", "RampUP", 1025, kRampUp}, {"PlaceRampDn", "RampDN", 1019, kRampDown}};
    // Each entry holds an object name, caption, control id and effect kind.
    const std::tuple<const char*, const char*, int, std::uint16_t> coloured[] = {
        {"PlaceLevelColor", "Level", 1029, kLevel}, {"PlaceRampUpColor", "RampUP", 1026, kRampUp}, {"PlaceRampDnColor", "RampDN", 1022, kRampDown}};
    // The effect buttons start at column 4: the plain Level, RampUP and RampDN buttons take
    // columns 4 to 6 of row 0, and Custom takes column 7.
    int col = 4;
    for (const auto& [name, text, id, kind] : plain) {
        QPushButton* b = button(name, text, id);
        // The init-capture copies this entry's kind, so each button keeps its own.
        connect(b, &QPushButton::clicked, this, [this, kind = kind] { Q_EMIT place(kind, false); });
        grid->addWidget(b, 0, col++);
    }
    QPushButton* custom = button("Custom", "Custom", 1028);
    connect(custom, &QPushButton::clicked, this, &WorkPanel::custom);
    grid->addWidget(custom, 0, col);
    // The coloured row starts again at column 4, one row down, with its Custom button at column 7.
    col = 4;
    for (const auto& [name, text, id, kind] : coloured) {
        QPushButton* b = button(name, text, id);
        b->setStyleSheet("color: #c00000");
        connect(b, &QPushButton::clicked, this, [this, kind = kind] { Q_EMIT place(kind, true); });
        grid->addWidget(b, 1, col++);
    }
    QPushButton* customColor = button("CustomColor", "Custom", 1030); // does nothing, as ever
    grid->addWidget(customColor, 1, col);
    m_colorPicker = button("EffectColor", "Color", 1023);
    // The picker's face shows the current colour, red at first.
    m_colorPicker->setStyleSheet(colorStyle(m_color));
    connect(m_colorPicker, &QPushButton::clicked, this, &WorkPanel::chooseColor);
    grid->addWidget(m_colorPicker, 2, 4);

    QPushButton* undo = button("UnDo", "UnDo Last Effect", 1042);
    connect(undo, &QPushButton::clicked, this, &WorkPanel::focusToGrid);
    QPushButton* saveButton = button("Save", "Save", 1043);
    connect(saveButton, &QPushButton::clicked, this, &WorkPanel::save);
    grid->addWidget(undo, 2, 5, 1, 2);
    grid->addWidget(saveButton, 2, 7);

    // Check boxes get the same name, id and no-focus treatment as button() gives push buttons.
    auto check = [this](const char* name, const char* text, int id) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(name);
        c->setProperty("controlId", id);
        c->setFocusPolicy(Qt::NoFocus);
        return c;
    };
    m_beatTrack = check("BeatTrackActive", "Beat Track Active", 1015);
    connect(m_beatTrack, &QCheckBox::toggled, this, [this](bool on) {
        // A beat track needs a channel chosen in the document, shown by a nonzero h_BeatTrackGuid.
        // Without one the box is unticked again, and that untick re-enters this slot with on
        // false, which only hands focus back.
        if (on && m_session.document().h_BeatTrackGuid == 0) {
            m_session.prompts().message(kNoBeatTrackYet);
            m_beatTrack->setChecked(false);
        }
        Q_EMIT focusToGrid();
    });
    m_preview = check("DisplayPreview", "Display Preview", 1020);
    m_preview->setEnabled(false); // until the preview menu takes it
    m_disengage = check("DisengageAudioDisplay", "Disengage Audio Display", 1017);
    m_output = check("OutPutSequence", "OutPut Sequence", 1021);
    // This connects clicked rather than toggled, so only a user's click is reported and not
    // setOutputSwitch.
    connect(m_output, &QCheckBox::clicked, this, &WorkPanel::outputClicked);
    m_askLighting = check("AskToApplyMasterLighting", "Ask To Apply Master Lighting", 1016);
    grid->addWidget(m_beatTrack, 0, 8);
    grid->addWidget(m_disengage, 1, 8);
    grid->addWidget(m_askLighting, 2, 8);
    grid->addWidget(m_output, 0, 9);
    grid->addWidget(m_preview, 1, 9);

    // The group keeps exactly one stop choice ticked at a time.
    auto* onStop = new QButtonGroup(this);
    // The last field is both the index into m_onStop and the value stored in OnStopAudioGoesWhere.
    const std::tuple<const char*, const char*, int, std::uint16_t> radios[] = {
        {"OnStopReturnBeginning", "On Stop Return Beginning", 1018, 0},
        {"OnStopReturnMark", "On Stop Return Mark", 1013, 1},
        {"OnStopStayWhereUR", "On Stop Stay Where U R", 1014, 2}};
    auto* stopRow = new QHBoxLayout;
    stopRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [name, text, id, where] : radios) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(name);
        r->setProperty("controlId", id);
        r->setFocusPolicy(Qt::NoFocus);
        r->setChecked(m_session.document().OnStopAudioGoesWhere == where);
        onStop->addButton(r);
        m_onStop[where] = r;
        // Only the newly ticked radio writes; the one losing its tick reports false and is
        // ignored.
        connect(r, &QRadioButton::toggled, this, [this, where = where](bool on) {
            if (on)
                m_session.document().OnStopAudioGoesWhere = where;
        });
        stopRow->addWidget(r);
    }
    stopRow->addStretch(1);
    // The stop row sits in row 3, across columns 4 to 9.
    grid->addLayout(stopRow, 3, 4, 1, 6);
    // The spare column takes any extra width, so the controls stay packed to the left.
    grid->setColumnStretch(10, 1);
}

QPushButton* WorkPanel::button(const char* name, const QString& text, int id) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setProperty("controlId", id);
    b->setFocusPolicy(Qt::NoFocus); // the keys stay with the grid
    return b;
}

void WorkPanel::chooseColor() {
    // A cancelled dialog gives an invalid colour, and the old colour is kept.
    const QColor chosen = QColorDialog::getColor(fromBgr(m_color), this, "Effect Color");
    if (chosen.isValid()) {
        m_color = toBgr(chosen);
        m_colorPicker->setStyleSheet(colorStyle(m_color));
    }
    // Focus goes back to the grid whether or not a colour was chosen.
    Q_EMIT focusToGrid();
}

void WorkPanel::setSpeedText(const QString& text) {
    m_speed->setText(text);
}

void WorkPanel::setMarkText(const QString& text) {
    m_mark->setText(text);
}

void WorkPanel::showDocument() {
    const std::uint16_t where = m_session.document().OnStopAudioGoesWhere;
    // Values of 3 and above leave the radios unchanged, since only indices 0 to 2 exist.
    if (where < 3)
        m_onStop[where]->setChecked(true);
}

void WorkPanel::setStatus(const QString& text) {
    m_status->setText(text);
}

bool WorkPanel::beatTrackActive() const {
    return m_beatTrack->isChecked();
}

bool WorkPanel::disengageAudioDisplay() const {
    return m_disengage->isChecked();
}

void WorkPanel::setOutputSwitch(bool on) {
    // Nothing connected to the box hears this programmatic change.
    const QSignalBlocker quiet(m_output);
    m_output->setChecked(on);
}

bool WorkPanel::outputSequence() const {
    return m_output->isChecked();
}

} // namespace vxo
