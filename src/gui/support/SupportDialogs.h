#pragma once

#include "output/ManualOutputTest.h"
#include "show/Rs485Bench.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace vxo {

class Application;
class NetworkLog;

// Runs work on a thread of its own while the window keeps drawing; the dialog's Cancel (when
// cancel is given) raises the flag the work watches. Returns when the work is done.
void runBeside(QWidget* parent, const QString& text, const std::function<void()>& work,
               std::atomic<bool>* cancel = nullptr);

// "Manual Output Test": the grid of every output channel, its switches, and the engine's test
// sends ten times a second while it is open.
class OutPutTestDialog final : public QDialog {
    Q_OBJECT
public:
    OutPutTestDialog(Application& app, std::shared_ptr<const OutputSnapshot> snapshot, QWidget* parent);
    ~OutPutTestDialog() override;
    // The refusal (output active, a song playing, outputs not configured or not opened), if any.
    const std::optional<std::string>& refusal() const { return m_refusal; }

    QTableWidget* grid() const { return m_grid; }
    const OutPutTest& model() const { return m_model; }
    std::uint64_t ticks() const { return m_run.ticks(); }
    // The cell a left click on the grid acts on.
    void clickCell(int row, int column);

private:
    void fillRow(int row);
    void finish();

    Application& m_app;
    OutPutTest m_model;
    ManualOutputRun m_run;
    std::optional<std::string> m_refusal;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_colourButton = nullptr;
    QCheckBox* m_allOn = nullptr;
    QTimer m_timer;
    std::uint32_t m_picker = 0x0000FF; // red
};

// "RS485 Test": the bench over TCP or, after the device's heartbeat, UDP.
class RS485Test final : public QDialog {
    Q_OBJECT
public:
    // device, local: the bench settings; the bench's waits watch the progress window's Cancel.
    RS485Test(const std::string& device, const std::string& local, NetworkLog& log, QWidget* parent);
    ~RS485Test() override;

private:
    void connectDevice();
    void getHeartBeat();
    void sendFrame();
    void sendByte(QLineEdit* field, bool startOfFrame, bool tcpOnly);
    void remote(RemoteCommand command);

    std::atomic<bool> m_cancel{false}; // before the bench, which watches it
    std::unique_ptr<Rs485Bench> m_bench;
    QCheckBox* m_wifi = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_connection = nullptr;
    QLineEdit* m_result = nullptr;
    QLineEdit* m_lastByte = nullptr;
    QLineEdit* m_sentCount = nullptr;
    int m_sent = 0;
};

// "What I Was Doing When the Crash Occurred": the user's statement, or nothing on Cancel.
std::optional<std::string> askCrashStatement(QWidget* parent);

} // namespace vxo
