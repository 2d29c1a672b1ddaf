#pragma once

#include <QFrame>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vxo {

class Session;

// The transport panel across the top of the main window: play, pause, stop, play from the
// mark, the speed and mark texts, the status line, one-click effect buttons with the chosen
// colour, and the play options.
class WorkPanel : public QFrame {
    Q_OBJECT
public:
    explicit WorkPanel(Session& session, QWidget* parent = nullptr);

    void setSpeedText(const QString& text);
    void setMarkText(const QString& text);
    void setStatus(const QString& text);
    // The options the open sequence holds (where Stop returns to).
    void showDocument();
    // The effect colour chosen in the panel (0x00BBGGRR, red at first).
    std::uint32_t effectColor() const { return m_color; }
    bool beatTrackActive() const;
    bool disengageAudioDisplay() const;
    bool outputSequence() const;
    // The switch that sends the lights while playing.
    QCheckBox* outputSwitch() const { return m_output; }
    // "Display Preview": the channel preview follows the play position while it is ticked.
    QCheckBox* previewSwitch() const { return m_preview; }
    // Shows the switch's state without reporting a click.
    void setOutputSwitch(bool on);

Q_SIGNALS:
    void playPause();
    void stop();
    void playFromMark();
    // Ramp Up, Ramp Down or Level on the grid's selection box; chosen: the panel's colour,
    // else the channel's own.
    void place(std::uint16_t kind, bool chosenColor);
    // The last custom effect group on the grid's selection box.
    void custom();
    void save();
    void focusToGrid();
    // The user clicked "OutPut Sequence" (on: the box is now ticked).
    void outputClicked(bool on);

private:
    QPushButton* button(const char* name, const QString& text, int id);
    void chooseColor();

    Session& m_session;
    QLabel* m_speed = nullptr;
    QLineEdit* m_mark = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_beatTrack = nullptr;
    QCheckBox* m_preview = nullptr;
    QCheckBox* m_disengage = nullptr;
    QCheckBox* m_output = nullptr;
    QCheckBox* m_askLighting = nullptr;
    QPushButton* m_colorPicker = nullptr;
    QRadioButton* m_onStop[3] = {};
    std::uint32_t m_color = 0x0000FF;
};

} // namespace vxo
