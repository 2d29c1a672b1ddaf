// The bench and support dialogs: the manual output test, the RS-485 bench and the crash
// statement.
#include "support/SupportDialogs.h"
#include "qt/QtText.h"

#include "audio/AudioPlayer.h"
#include "desk/Application.h"
#include "desk/CrashReports.h"
#include "output/OutputEngine.h"
#include "output/OutputTrace.h"
#include "qt/BgrColor.h"
#include "session/Session.h"
#include "show/ShowNetwork.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <thread>

namespace vxo {

// Runs work on a worker thread while the UI thread spins a local event loop behind a busy progress
// dialog, and returns only once work has finished and the thread is joined. Cancelling is
// cooperative: the dialog's Cancel only sets *cancel, and the loop still waits for work to end.
// With a null cancel there is no Cancel button at all.
void runBeside(QWidget* parent, const QString& text, const std::function<void()>& work,
               std::atomic<bool>* cancel) {
    std::atomic<bool> done{false};
    // The worker captures the locals by reference; they outlive it because the function joins the
    // worker before it returns.
    std::thread worker([&] {
        work();
        done.store(true);
    });
    // A range of 0 to 0 makes the bar a busy indicator, and the dialog appears only if the work
    // lasts longer than 300 ms.
    QProgressDialog progress(text, cancel ? QStringLiteral("Cancel") : QString(), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Drops the button explicitly when there is no flag a cancel could set.
    if (!cancel)
        progress.setCancelButton(nullptr);
    QEventLoop loop;
    QTimer poll;
    // Every 20 ms the poll copies the dialog's cancel state into the flag and quits the loop once
    // the worker has set done. The worker never touches the dialog or the loop itself.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancel && progress.wasCanceled())
            cancel->store(true);
        if (done.load())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    // done is set as the worker's last step, so this join returns almost at once.
    worker.join();
}

namespace {

// Column positions of the test grid. ColumnCount (13) sizes the table and matches the 13 header
// labels. Slot, ColourNumber and FirstSlot are hidden columns that hold per-row values.
enum Column {
    Name,
    Universe,
    Channels,
    Intensity,
    Colour,
    Off,
    On,
    LevelInForce,
    ColourInForce,
    Slot,
    Rgb,
    ColourNumber,
    FirstSlot,
    ColumnCount
};

// Cell backgrounds: a universe that is on, and the ON and OFF cells of a row that is on.
const QColor kUniverseOn(255, 200, 200);
const QColor kOnGreen(150, 255, 150);
const QColor kOffRed(255, 150, 150);

} // namespace

// Builds the grid from the model's rows and wires the controls, then prepares the source id,
// starts the engine and opens the test run. If opening refuses, the refusal is kept in m_refusal
// and the tick timer is never started, so the dialog shows the grid but sends nothing.
OutPutTestDialog::OutPutTestDialog(Application& app, std::shared_ptr<const OutputSnapshot> snapshot,
                                   QWidget* parent)
    : QDialog(parent), m_app(app), m_model(app.session().tables().universes, app.session().channels()),
      m_run(app.engine(), false) {
    setWindowTitle("Manual Output Test");
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(static_cast<int>(m_model.rows().size()), ColumnCount, this);
    m_grid->setHorizontalHeaderLabels({"Name", "Universe", "Channels", "Intensity", "Color", "OFF", "ON",
                                       "Intensity", "Color", "", "RGB", "", ""});
    m_grid->verticalHeader()->hide();
    for (int c : {Slot, ColourNumber, FirstSlot})
        m_grid->setColumnHidden(c, true);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        fillRow(r);
    layout->addWidget(new QLabel("Left Click on Universe to Turn Universe ON", this));
    layout->addWidget(m_grid);
    auto* controls = new QHBoxLayout;
    m_colourButton = new QPushButton("Color", this);
    // m_picker is held in BGR order, so it is converted before it goes into the style sheet.
    m_colourButton->setStyleSheet(QString("background-color: %1").arg(fromBgr(m_picker).name()));
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(fromBgr(m_picker), this);
        if (c.isValid()) {
            m_picker = toBgr(c);
            m_colourButton->setStyleSheet(QString("background-color: %1").arg(c.name()));
        }
    });
    m_allOn = new QCheckBox("Turn ALL Channels ON", this);
    connect(m_allOn, &QCheckBox::toggled, this, [this](bool on) { m_model.setAllOn(on); });
    // The output trace: ticked when a trace is already being written.
    auto* debug = new QCheckBox("Create Debug Output File", this);
    OutputTrace& trace = app.engine().trace();
    debug->setChecked(trace.isOpen());
    connect(debug, &QCheckBox::toggled, this, [this, &trace](bool on) {
        // Ticking the box while a trace is already open does nothing. If opening fails, a message
        // is shown and the box stays ticked. Unticking always closes the trace.
        if (on && !trace.isOpen() && !trace.open(m_app.session().workingFolder() / kOutputTraceFile))
            m_app.session().prompts().message("Failed to Open Debug File"); // the box stays ticked
        else if (!on)
            trace.close();
    });
    auto* cancel = new QPushButton("Cancel", this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    controls->addWidget(m_colourButton);
    controls->addWidget(m_allOn);
    controls->addWidget(debug);
    controls->addStretch();
    controls->addWidget(cancel);
    layout->addLayout(controls);
    connect(m_grid, &QTableWidget::cellClicked, this, &OutPutTestDialog::clickCell);
    // Only edits to the Intensity column reach the model. fillRow blocks the grid's signals, so
    // its own setItem calls do not land here.
    connect(m_grid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (column == Intensity && row >= 0)
            m_model.setIntensity(static_cast<std::size_t>(row),
                                 m_grid->item(row, column)->text().toStdString());
    });
    // finish runs when the dialog closes and again from the destructor, so the timer and the run
    // are stopped either way.
    connect(this, &QDialog::finished, this, &OutPutTestDialog::finish);
    resize(900, 600);

    AudioPlayer* player = app.songPlayerIfAny();
    // Whether a song is playing right now is passed to the run when it opens.
    const bool playing = player && player->state() == AudioPlayer::Playing;
    app.prepareSourceId();
    app.startEngine();
    if (auto opened = m_run.open(std::move(snapshot), playing); !opened) {
        m_refusal = opened.error();
        return;
    }
    // Every 100 ms the run receives the model's current test state.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_run.tick(m_model.testState()); });
    m_timer.start(100);
}

OutPutTestDialog::~OutPutTestDialog() {
    finish();
}

void OutPutTestDialog::finish() {
    m_timer.stop();
    m_run.close();
}

// Rebuilds every cell of row r from the model. The Intensity item is created only once, so text
// the user typed there survives later refreshes.
void OutPutTestDialog::fillRow(int r) {
    const OutPutTestRow& row = m_model.rows()[static_cast<std::size_t>(r)];
    // Keeps the setItem calls below from firing cellChanged.
    const QSignalBlocker quiet(m_grid);
    m_grid->setItem(r, Name, readOnly(QString::fromStdString(row.name)));
    auto* universe = readOnly(QString::number(row.universe));
    // Tints the universe cell when the universe slot of this row is switched on.
    universe->setBackground(m_model.universeOn(row.universeSlot) ? kUniverseOn : QColor(Qt::white));
    m_grid->setItem(r, Universe, universe);
    m_grid->setItem(r, Channels, readOnly(QString::number(row.channel)));
    if (!m_grid->item(r, Intensity))
        m_grid->setItem(r, Intensity, new QTableWidgetItem(QString::fromStdString(row.intensity)));
    auto* colour = readOnly(QString());
    colour->setBackground(fromBgr(row.applyColor));
    m_grid->setItem(r, Colour, colour);
    auto* off = readOnly("OFF");
    auto* on = readOnly("ON");
    // A row that is on shows a green ON and a red OFF; a row that is off shows both in white.
    on->setBackground(row.on ? kOnGreen : QColor(Qt::white));
    off->setBackground(row.on ? kOffRed : QColor(Qt::white));
    m_grid->setItem(r, Off, off);
    m_grid->setItem(r, On, on);
    m_grid->setItem(r, LevelInForce, readOnly(QString::number(row.levelInForce)));
    auto* inForce = readOnly(QString());
    inForce->setBackground(fromBgr(row.colorInForce));
    m_grid->setItem(r, ColourInForce, inForce);
    m_grid->setItem(r, Slot, readOnly(QString::number(row.universeSlot)));
    auto* rgb = readOnly(QString());
    rgb->setCheckState(row.rgb ? Qt::Checked : Qt::Unchecked);
    m_grid->setItem(r, Rgb, rgb);
    m_grid->setItem(r, ColourNumber, readOnly(QString::number(row.applyColor)));
    m_grid->setItem(r, FirstSlot, readOnly(QString::number(row.firstSlot)));
}

// Handles a click on a cell. A Universe click toggles that universe and refreshes every row that
// shares its slot; for example, rows 0 and 3 on slot 2 are both redrawn. Colour applies the picked
// colour, On applies the typed intensity and then switches the row on, and Off switches it off.
// Clicks on any other column are ignored.
void OutPutTestDialog::clickCell(int row, int column) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    const auto r = static_cast<std::size_t>(row);
    switch (column) {
    case Universe: {
        m_model.toggleUniverse(r);
        const std::size_t slot = m_model.rows()[r].universeSlot;
        for (int other = 0; other < m_grid->rowCount(); ++other)
            if (m_model.rows()[static_cast<std::size_t>(other)].universeSlot == slot)
                fillRow(other);
        return;
    }
    case Colour:
        m_model.setColor(r, m_picker);
        break;
    case On:
        // Takes the cell's current text, so an intensity that was typed is applied before the row
        // is switched on.
        m_model.setIntensity(r, m_grid->item(row, Intensity)->text().toStdString());
        m_model.switchOn(r);
        break;
    case Off:
        m_model.switchOff(r);
        break;
    default:
        return;
    }
    fillRow(row);
}

RS485Test::RS485Test(const std::string& device, const std::string& local, NetworkLog& log, QWidget* parent)
    : QDialog(parent), m_bench(std::make_unique<Rs485Bench>(device, local, log, m_cancel)) {
    setWindowTitle("RS485 Test");
    auto* grid = new QGridLayout(this);
    m_wifi = new QCheckBox("Connect Using Wifi", this);
    m_status = new QLabel(this);
    // Helper that makes a narrow line edit with an optional starting text.
    auto field = [this](const QString& text = {}) {
        auto* f = new QLineEdit(text, this);
        f->setMaximumWidth(90);
        return f;
    };
    m_connection = field();
    m_result = field();
    m_lastByte = field();
    m_sentCount = field();
    // These four fields only display results.
    for (QLineEdit* f : {m_connection, m_result, m_lastByte, m_sentCount})
        f->setReadOnly(true);
    auto* connectButton = new QPushButton("Connect", this);
    auto* heartbeat = new QPushButton("Get HeartBeat", this);
    auto* send = new QPushButton("Send", this);
    connect(connectButton, &QPushButton::clicked, this, &RS485Test::connectDevice);
    connect(heartbeat, &QPushButton::clicked, this, &RS485Test::getHeartBeat);
    connect(send, &QPushButton::clicked, this, &RS485Test::sendFrame);
    grid->addWidget(m_wifi, 0, 0, 1, 2);
    grid->addWidget(connectButton, 1, 0);
    grid->addWidget(m_connection, 1, 1);
    grid->addWidget(heartbeat, 2, 0);
    grid->addWidget(send, 3, 0);
    grid->addWidget(new QLabel("Result", this), 4, 0);
    grid->addWidget(m_result, 4, 1);
    grid->addWidget(new QLabel("Last Byte", this), 5, 0);
    grid->addWidget(m_lastByte, 5, 1);
    grid->addWidget(new QLabel("Sent", this), 6, 0);
    grid->addWidget(m_sentCount, 6, 1);
    int row = 0;
    // Adds seven single-byte buttons, each with its own value field, in rows 0 to 6 of columns 2
    // and 3. "sof" restarts the sent count, and "cid" is skipped when sending over WiFi.
    for (const char* name : {"sof", "cid", "msg sz", "d1", "d2", "d3", "d4"}) {
        auto* b = new QPushButton(name, this);
        QLineEdit* value = field("0");
        const QString caption(name);
        connect(b, &QPushButton::clicked, this,
                [this, value, caption] { sendByte(value, caption == "sof", caption == "cid"); });
        grid->addWidget(b, row, 2);
        grid->addWidget(value, row, 3);
        ++row;
    }
    auto* select = new QPushButton(this);
    auto* reset = new QPushButton(this);
    select->setToolTip("Remote: select play list entry 5");
    reset->setToolTip("Remote: reset");
    select->setFixedWidth(24);
    reset->setFixedWidth(24);
    connect(select, &QPushButton::clicked, this, [this] { remote(RemoteCommand::Select); });
    connect(reset, &QPushButton::clicked, this, [this] { remote(RemoteCommand::Reset); });
    grid->addWidget(select, 7, 0);
    grid->addWidget(reset, 7, 1);
    auto* cancel = new QPushButton("Cancel", this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(m_status, 8, 0, 1, 3);
    grid->addWidget(cancel, 8, 3);
}

// Disconnects the bench before the dialog goes away.
RS485Test::~RS485Test() {
    m_bench->disconnect();
}

// With WiFi ticked, it waits for a heartbeat and opens the datagram endpoint only if one arrived.
// Otherwise it connects on the worker thread unless the bench is already connected, and shows "0"
// for success and "1" for failure; an existing connection shows "0".
void RS485Test::connectDevice() {
    m_cancel.store(false);
    if (m_wifi->isChecked()) {
        getHeartBeat();
        if (m_bench->heartbeat())
            m_bench->openDatagramEndpoint();
        return;
    }
    bool ok = true;
    if (!m_bench->connected())
        runBeside(
            this, "Connecting to the device", [&] { ok = m_bench->connect(); }, &m_cancel);
    m_connection->setText(ok ? "0" : "1");
}

void RS485Test::getHeartBeat() {
    m_cancel.store(false);
    // Starts as an error with empty text; the worker replaces it with the heartbeat or its error.
    std::expected<Heartbeat, std::string> beat = std::unexpected(std::string());
    runBeside(
        this, "Waiting for the device's HeartBeat", [&] { beat = m_bench->waitForHeartbeat(); }, &m_cancel);
    m_status->setText(QString::fromStdString(beat ? beat->text() : beat.error()));
}

void RS485Test::sendFrame() {
    if (m_wifi->isChecked())
        return;
    // A placeholder that stays visible while the send runs; it is then replaced by the send's
    // result.
    m_result->setText("9999999");
    int result = 0;
    runBeside(
        this, "Sending", [&] { result = m_bench->send(kBenchFrame); }, &m_cancel);
    m_result->setText(QString::number(result));
}

void RS485Test::sendByte(QLineEdit* field, bool startOfFrame, bool tcpOnly) {
    const bool udp = m_wifi->isChecked();
    if (udp && tcpOnly)
        return;
    // Non-numeric text reads as 0, and only the low 8 bits are kept; for example, 300 becomes 44.
    const auto byte = static_cast<std::uint8_t>(field->text().toUInt() & 0xFF);
    int result = 0;
    if (udp) {
        // A UDP byte is sent only after a heartbeat has been received.
        if (!m_bench->heartbeat())
            return; // UDP sends only after a heartbeat
        result = m_bench->sendDatagramByte(byte);
    } else {
        const std::uint8_t one[] = {byte};
        runBeside(
            this, "Sending", [&] { result = m_bench->send(one); }, &m_cancel);
        // Only serial sends are counted: a start-of-frame byte restarts the count at 1, and any
        // other byte adds one.
        m_sent = startOfFrame ? 1 : m_sent + 1;
        m_sentCount->setText(QString::number(m_sent));
    }
    m_lastByte->setText(QString::number(byte));
    m_result->setText(QString::number(result));
}

void RS485Test::remote(RemoteCommand command) {
    // Broadcasts the remote command from the local address chosen for sending, and shows "Sent" or
    // the error text.
    const auto sent = broadcastRemote(command, localAddressForSending());
    m_status->setText(sent ? QString("Sent") : QString::fromStdString(sent.error()));
}

// Shows a modal dialog with the three reason texts and a free-text box. Returns the typed text on
// OK (which may be empty) and nullopt on Cancel.
std::optional<std::string> askCrashStatement(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8(kReasonTitle.data(), static_cast<int>(kReasonTitle.size())));
    auto* layout = new QVBoxLayout(&dialog);
    for (std::string_view text : {kReasonHelp, kReasonEmail, kReasonLabel}) {
        auto* label =
            new QLabel(QString::fromUtf8(text.data(), static_cast<int>(text.size())).remove('\r'), &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* entry = new QPlainTextEdit(&dialog);
    // The object name lets the entry box be found by name.
    entry->setObjectName("statement");
    layout->addWidget(entry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return entry->toPlainText().toStdString();
}

} // namespace vxo
