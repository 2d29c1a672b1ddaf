/*
 * Provides the import front end: a progress window, the LOR timing question, the final report and
 * the two File menu entries. ImportMenu owns one ImportProgress and hands it to DeskCommands and
 * ImportCommands, which drive it through begin, step, end and cancelled while importing. Each menu
 * entry runs one ImportCommands call. finished then shows the report and tells the main window,
 * through afterImport, whether it must close.
 */
#include "import/ImportDialogs.h"
#include "qt/QtText.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vxo {

namespace {

// QProgressDialog counts in int; large totals are scaled into this range.
constexpr int kSteps = 1000;

} // namespace

ImportProgress::ImportProgress(QWidget* parent) : m_parent(parent) {}

ImportProgress::~ImportProgress() = default;

// The dialog is built on the first begin and reused afterwards. reset clears an earlier Cancel, so
// each phase starts fresh. A total of 0 sets the range 0 to 0, which QProgressDialog shows as a
// busy bar.
void ImportProgress::begin(std::string_view title, std::uint64_t total) {
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName("VixenCount");
        m_dialog->setWindowTitle("Channel Count");
        m_dialog->setWindowModality(Qt::WindowModal);
        // The window appears only if the work lasts longer than half a second.
        m_dialog->setMinimumDuration(500);
        // With both off, reaching the maximum neither hides nor resets the dialog; only end hides
        // it.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
    }
    m_dialog->reset();
    m_total = total;
    m_dialog->setLabelText(qs(title));
    m_dialog->setRange(0, total == 0 ? 0 : kSteps);
    m_dialog->setValue(0);
}

// Does nothing before the first begin. done is clamped to the total and then scaled: with total
// 250000 and done 100000 the value is 100000 * 1000 / 250000 = 400. With a total of 0, only the
// label changes.
void ImportProgress::step(std::uint64_t done, std::string_view text) {
    if (!m_dialog)
        return;
    if (!text.empty())
        m_dialog->setLabelText(qs(text));
    // A window-modal dialog handles pending events as its value changes, so Cancel is seen.
    if (m_total != 0)
        m_dialog->setValue(static_cast<int>(std::min<std::uint64_t>(done, m_total) * kSteps / m_total));
}

void ImportProgress::end() {
    if (m_dialog)
        m_dialog->hide();
}

// False until begin has made the dialog.
bool ImportProgress::cancelled() const {
    return m_dialog && m_dialog->wasCanceled();
}

// Each value counts 25 ms units, so 25 ms is 1, 50 ms is 2 and 100 ms is 4. 50 ms starts checked.
// Cancel or closing the window gives nullopt.
std::optional<std::uint16_t> askLorResolution(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName("SequencingTiming");
    dialog.setWindowTitle("Sequencing Timing");
    auto* layout = new QVBoxLayout(&dialog);
    const std::pair<const char*, std::uint16_t> choices[] = {
        {"25 MilliSec", 1}, {"50 Millisec", 2}, {"100 Millisec", 4}};
    std::vector<std::pair<QRadioButton*, std::uint16_t>> buttons;
    for (const auto& [text, units] : choices) {
        auto* b = new QRadioButton(text, &dialog);
        b->setChecked(units == 2);
        layout->addWidget(b);
        buttons.emplace_back(b, units);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    for (const auto& [b, units] : buttons)
        if (b->isChecked())
            return units;
    // Reached only if no button is checked; 50 ms is then assumed.
    return 2;
}

void showImportReport(const ImportReport& report, QWidget* parent) {
    // A cancelled import shows no report.
    if (report.cancelled)
        return;
    QMessageBox box(QMessageBox::Information, "Import Report", qs(report.summary()), QMessageBox::Ok, parent);
    box.setObjectName("ImportReport");
    box.exec();
}

ImportMenu::ImportMenu(Session& session, EffectStore& store, FileChooser& files, QWidget* window,
                       const ActionOf& action, std::function<Ranmar&()> random,
                       std::function<void(bool)> afterImport)
    : QObject(window), m_window(window), m_progress(window), m_desk(session, store, m_progress, files),
      m_commands(m_desk, session, store, m_progress, files), m_random(std::move(random)),
      m_afterImport(std::move(afterImport)) {
    // Pairs each menu id with the member it runs; each action is enabled and its trigger calls
    // that member.
    const std::pair<MenuId, void (ImportMenu::*)()> entries[] = {
        {MenuId::ImportVixenFile, &ImportMenu::importVixen},
        {MenuId::ImportLorSequence, &ImportMenu::importLor}};
    for (const auto& [id, run] : entries) {
        QAction* a = action(id);
        a->setEnabled(true);
        // run is copied into the lambda by an init-capture, since the loop's structured binding is
        // not itself captured.
        connect(a, &QAction::triggered, this, [this, run = run] { (this->*run)(); });
    }
}

ImportMenu::~ImportMenu() = default;

void ImportMenu::importVixen() {
    finished(m_commands.importVixenFile());
}

void ImportMenu::importLor() {
    // The resolution question is asked only if ImportCommands calls the lambda.
    finished(m_commands.importLorFile(m_random(), [this] { return askLorResolution(m_window); }));
}

void ImportMenu::finished(const ImportCommands::Outcome& outcome) {
    // Without a report, nothing is shown and afterImport is not called.
    if (!outcome.report)
        return;
    showImportReport(*outcome.report, m_window);
    m_afterImport(outcome.mustClose);
}

} // namespace vxo
