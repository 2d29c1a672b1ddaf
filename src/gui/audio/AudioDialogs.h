#pragma once

#include "audio/AudioFilter.h"
#include "audio/SongImport.h"
#include "audio/Waveform.h"

#include <QDialog>
#include <atomic>
#include <thread>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace vxo {

class Session;

// "Acquire WAV File": picks a WAV or MP3 and converts it off the UI thread, showing the log.
class MP3_Convert : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Wav, Mp3 };
    MP3_Convert(Session& session, QWidget* parent = nullptr);
    ~MP3_Convert() override;

    // The checks of the two Select buttons, then the conversion in the background.
    void convertFile(const QString& file, Kind kind);
    bool working() const { return m_working; }
    QListWidget* log() const { return m_log; }
    QLabel* status() const { return m_status; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void songLoaded();

private:
    void pick(Kind kind);
    void finished(std::optional<ConvertedSong> song, std::vector<std::string> messages);

    Session& m_session;
    QLineEdit* m_file = nullptr;
    QListWidget* m_log = nullptr;
    QLabel* m_status = nullptr;
    std::atomic<bool> m_working{false};
    std::thread m_worker;
};

// "No Audio - Length of Sequence".
class NoAudioDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoAudioDialog(QWidget* parent = nullptr);
    QSpinBox* minutes = nullptr;
    QSpinBox* seconds = nullptr;
    QSpinBox* milliseconds = nullptr;
};

// "DSP Filtering - Lo pass and Hi Pass".
class DSPFilter : public QDialog {
    Q_OBJECT
public:
    DSPFilter(Session& session, QWidget* parent = nullptr);
    FilterSettings settings() const;
    // "Perform DSP function - Stay Here - No Exit"; false when refused or failed.
    bool perform();

public Q_SLOTS:
    void accept() override;

private:
    Session& m_session;
    QRadioButton* m_mode[4] = {};
    QDoubleSpinBox* m_freq[3] = {};
    QSpinBox* m_order[3] = {};
    QDoubleSpinBox* m_gain[3] = {};
    QDoubleSpinBox* m_bandWidth = nullptr;
    QCheckBox* m_vocals = nullptr;
    QCheckBox* m_both = nullptr;
    bool m_running = false;
};

// "Select Beat Track Channel".
class SelectBeatTrack : public QDialog {
    Q_OBJECT
public:
    SelectBeatTrack(Session& session, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }

public Q_SLOTS:
    void accept() override;

private:
    Session& m_session;
    QListWidget* m_list = nullptr;
    std::vector<BeatTrackChoice> m_choices;
};

} // namespace vxo
