/*
 * Builds the audio dialogs and carries out their choices against the session. MP3_Convert checks a
 * picked WAV or MP3 file and converts it on one worker thread. Log lines, status text and
 * collected prompts come back to the UI thread through queued calls, and finished() joins the
 * worker there and attaches the song. m_working keeps a second conversion, and closing, out while
 * one runs. DSPFilter loads its widgets from the document's filter settings, reads them back,
 * checks their ranges and runs the filter; SelectBeatTrack stores the chosen channel's key as the
 * document's beat track.
 */
#include "audio/AudioDialogs.h"
#include "qt/QtText.h"

#include "session/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vxo {


MP3_Convert::MP3_Convert(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName("MP3_Convert");
    setWindowTitle("Acquire WAV File");
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* wav = new QPushButton("Select WAV File", this);
    auto* mp3 = new QPushButton("Select MP3 File", this);
    buttons->addWidget(wav);
    buttons->addWidget(mp3);
    layout->addLayout(buttons);
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    layout->addWidget(m_file);
    m_log = new QListWidget(this);
    layout->addWidget(m_log);
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    auto* done = new QPushButton("I'm Done - Return", this);
    layout->addWidget(done);
    connect(wav, &QPushButton::clicked, this, [this] { pick(Kind::Wav); });
    connect(mp3, &QPushButton::clicked, this, [this] { pick(Kind::Mp3); });
    // Done goes through the overridden reject(), so it gets the same still-working refusal as any
    // other close request.
    connect(done, &QPushButton::clicked, this, &MP3_Convert::reject);
}

MP3_Convert::~MP3_Convert() {
    // Destroying a std::thread that is still joinable calls std::terminate, so a conversion still
    // in flight is waited for here.
    if (m_worker.joinable())
        m_worker.join();
}

void MP3_Convert::pick(Kind kind) {
    const QString file = QFileDialog::getOpenFileName(
        this, {}, {}, kind == Kind::Wav ? "WAV Files (*.wav)" : "MP3 Files (*.mp3)");
    // An empty name means the chooser was cancelled; nothing changes then.
    if (!file.isEmpty())
        convertFile(file, kind);
}

void MP3_Convert::convertFile(const QString& file, Kind kind) {
    // Only one conversion runs at a time: m_working is set below and cleared only in finished() on
    // the UI thread.
    if (m_working) {
        m_session.prompts().message("Please Wait - Still Working");
        return;
    }
    const std::filesystem::path path = file.toStdString();
    const std::string ext = upperExtension(path);
    // The extension must match the button used, e.g. tune.mp3 picked through Select WAV File is
    // refused before the line edit or log change.
    if (kind == Kind::Wav && ext != "WAV") {
        m_session.prompts().message("Error - Not a WAV File");
        return;
    }
    if (kind == Kind::Mp3 && ext != "MP3") {
        m_session.prompts().message("Error - Not a MP3 File");
        return;
    }
    m_file->setText(file);
    m_log->clear();
    // Assigning over a joinable std::thread would terminate the program, so any earlier worker is
    // joined first.
    if (m_worker.joinable())
        m_worker.join();
    m_working = true;
    // The converted song goes beside the open sequence, or into the working folder when no
    // sequence folder is set.
    const std::filesystem::path folder =
        m_session.sequenceFolder().empty() ? m_session.workingFolder() : m_session.sequenceFolder();
    const std::int16_t maxWav = m_session.document().h_MaxWavAudio;
    // The worker only converts files; lines and messages come back to the UI thread.
    m_worker = std::thread([this, path, folder, maxWav] {
        ImportLog log;
        log.line = [this](std::string_view l) {
            QMetaObject::invokeMethod(
                this, [this, t = qs(l)] { m_log->addItem(t); }, Qt::QueuedConnection);
        };
        log.status = [this](std::string_view s) {
            QMetaObject::invokeMethod(
                this, [this, t = qs(s)] { m_status->setText(t); }, Qt::QueuedConnection);
        };
        // Prompts raised during conversion are collected rather than shown, and are shown later by
        // finished() on the UI thread.
        ScriptedPrompts collected;
        auto song = convertSongFile(path, folder, maxWav, log, collected);
        // The song and messages are captured by value, so they outlive the worker's stack frame.
        QMetaObject::invokeMethod(
            this, [this, song, messages = collected.messages()] { finished(song, messages); },
            Qt::QueuedConnection);
    });
}

void MP3_Convert::finished(std::optional<ConvertedSong> song, std::vector<std::string> messages) {
    // This is the worker's last queued call, so the join only waits for the thread body to return.
    if (m_worker.joinable())
        m_worker.join();
    for (const auto& m : messages)
        m_session.prompts().message(m);
    // songLoaded is emitted only when a song came back and attachConvertedSong accepted it.
    if (song && attachConvertedSong(m_session, *song))
        Q_EMIT songLoaded();
    // Cleared last, so while the messages above are shown, a new pick or Done is still refused.
    m_working = false;
}

void MP3_Convert::reject() {
    // Closing is refused mid-conversion, so the worker's queued calls always find the dialog
    // alive.
    if (m_working) {
        m_session.prompts().message("Please Wait - Still Working");
        return;
    }
    QDialog::reject();
}

NoAudioDialog::NoAudioDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("NoAudioDialog");
    setWindowTitle("No Audio - Length of Sequence");
    auto* form = new QFormLayout(this);
    // Each box starts at 0; the ranges allow at most 600 minutes, 59 seconds and 999 milliseconds.
    auto box = [this](int max) {
        auto* s = new QSpinBox(this);
        s->setRange(0, max);
        return s;
    };
    minutes = box(600);
    seconds = box(59);
    milliseconds = box(999);
    form->addRow("Minutes", minutes);
    form->addRow("Seconds", seconds);
    form->addRow("MilliSeconds", milliseconds);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DSPFilter::DSPFilter(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName("DSPFilter");
    setWindowTitle("DSP Filtering - Lo pass and Hi Pass");
    const FilterSettings s = FilterSettings::fromDocument(session.document());
    auto* layout = new QVBoxLayout(this);
    const char* modes[] = {"No Filter - Normal Music", "Enable Lo Pass Filter", "Enable Hi Pass Filter",
                           "BandPass - Both Hi and Lo Processing"};
    for (int i = 0; i < 4; ++i) {
        m_mode[i] = new QRadioButton(modes[i], this);
        layout->addWidget(m_mode[i]);
    }
    // A stored mode outside 0..3 is clamped, e.g. 7 checks the BandPass button and -1 checks No
    // Filter, so one button is always checked.
    m_mode[std::clamp(s.mode, 0, 3)]->setChecked(true);
    // In the three widget arrays index 0 is Hi Pass, 1 Lo Pass and 2 Band Pass, unlike the mode
    // buttons, where 1 is Lo Pass and 2 Hi Pass.
    const char* groups[] = {"Hi Pass", "Lo Pass", "Band Pass"};
    const double freqs[] = {s.hiFreq, s.loFreq, s.bpFreq};
    const int orders[] = {s.hiOrder, s.loOrder, s.bpOrder};
    const double gains[] = {s.hiGain, s.loGain, s.bpGain};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(groups[i], this);
        auto* form = new QFormLayout(box);
        m_freq[i] = new QDoubleSpinBox(box);
        m_freq[i]->setRange(0, 100000);
        m_freq[i]->setValue(freqs[i]);
        m_order[i] = new QSpinBox(box);
        m_order[i]->setRange(1, 10);
        m_order[i]->setValue(orders[i]);
        m_gain[i] = new QDoubleSpinBox(box);
        m_gain[i]->setRange(0.5, 4.0);
        m_gain[i]->setSingleStep(0.1);
        m_gain[i]->setValue(gains[i]);
        form->addRow(i == 2 ? "Center Frequency" : "Corner Frequency", m_freq[i]);
        form->addRow("Order", m_order[i]);
        form->addRow("Gain", m_gain[i]);
        // Only the band-pass group gets a bandwidth box, and its frequency is a center rather than
        // a corner.
        if (i == 2) {
            m_bandWidth = new QDoubleSpinBox(box);
            m_bandWidth->setRange(0, 100000);
            m_bandWidth->setValue(s.bpBandWidth);
            form->addRow("BandWidth", m_bandWidth);
        }
        layout->addWidget(box);
    }
    m_vocals = new QCheckBox("Audio Based on Vocals", this);
    m_vocals->setChecked(s.vocals);
    m_both = new QCheckBox("Filter BOTH Channels", this);
    layout->addWidget(m_vocals);
    layout->addWidget(m_both);
    auto* perform = new QPushButton("Perform DSP function - Stay Here - No Exit", this);
    layout->addWidget(perform);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(perform, &QPushButton::clicked, this, [this] { this->perform(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &DSPFilter::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

FilterSettings DSPFilter::settings() const {
    FilterSettings s;
    // The mode is the index of the checked button; with none checked it keeps FilterSettings'
    // default.
    for (int i = 0; i < 4; ++i)
        if (m_mode[i]->isChecked())
            s.mode = i;
    s.hiFreq = m_freq[0]->value(), s.hiOrder = m_order[0]->value(), s.hiGain = m_gain[0]->value();
    s.loFreq = m_freq[1]->value(), s.loOrder = m_order[1]->value(), s.loGain = m_gain[1]->value();
    s.bpFreq = m_freq[2]->value(), s.bpOrder = m_order[2]->value(), s.bpGain = m_gain[2]->value();
    s.bpBandWidth = m_bandWidth->value();
    s.vocals = m_vocals->isChecked();
    s.both = m_both->isChecked();
    return s;
}

bool DSPFilter::perform() {
    // m_running keeps a second run from starting while runFilter works; the range check comes
    // first, so invalid settings show its message and nothing is filtered.
    if (m_running)
        return false;
    const FilterSettings s = settings();
    if (auto error = s.rangeError()) {
        m_session.prompts().message(*error);
        return false;
    }
    m_running = true;
    // Success means runFilter returned a value; a beep then tells the user the run ended.
    const bool ok = runFilter(m_session, s).has_value();
    m_running = false;
    if (ok)
        QApplication::beep();
    return ok;
}

void DSPFilter::accept() {
    // OK runs the filter again with the current settings and closes only when that run succeeds; a
    // refused or failed run leaves the dialog open.
    if (perform())
        QDialog::accept();
}

SelectBeatTrack::SelectBeatTrack(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName("SelectBeatTrack");
    setWindowTitle("Select Beat Track Channel");
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    // m_choices keeps the list's row order, so a row index selects its channel's key.
    m_choices = beatTrackChoices(session.channels());
    for (const auto& c : m_choices)
        m_list->addItem(qs(c.name));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &SelectBeatTrack::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectBeatTrack::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SelectBeatTrack::accept() {
    const int row = m_list->currentRow();
    // currentRow is -1 with no selection; OK then does nothing and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_choices.size()))
        return;
    m_session.document().h_BeatTrackGuid = m_choices[static_cast<std::size_t>(row)].key;
    // Marking the sequence modified makes the new beat track count as an unsaved change.
    m_session.flags().modified = true;
    QDialog::accept();
}

} // namespace vxo
