/*
 * Drives one QProgressDialog through begin, step and end calls from long work. The dialog is made
 * on the first begin and is kept, hidden, between runs. Progress is scaled to kSteps so 64-bit
 * totals fit Qt's int values.
 */
#include "qt/QtProgress.h"

#include <QProgressDialog>

namespace vxo {

namespace {
// QProgressDialog counts in int; large totals are scaled into this range.
constexpr int kSteps = 1000;
} // namespace

QtProgress::QtProgress(QWidget* parent) : m_parent(parent) {}

QtProgress::~QtProgress() = default;

void QtProgress::begin(std::string_view title, std::uint64_t total) {
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setWindowTitle("Channel Count");
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(500);
        // Auto close and reset are off, so the dialog stays up at 100% until end() resets and
        // hides it.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setCancelButton(nullptr);
    }
    m_total = total;
    m_dialog->setLabelText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    // A 0..0 range makes QProgressDialog show a busy bar, for work whose total is unknown.
    m_dialog->setRange(0, total == 0 ? 0 : kSteps);
    m_dialog->setValue(0);
}

void QtProgress::step(std::uint64_t done, std::string_view text) {
    if (!m_dialog)
        return;
    if (!text.empty())
        m_dialog->setLabelText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (m_total != 0)
        m_dialog->setValue(static_cast<int>(std::min<std::uint64_t>(done, m_total) * kSteps / m_total));
}

void QtProgress::end() {
    if (m_dialog) {
        m_dialog->reset();
        m_dialog->hide();
    }
}

bool QtProgress::cancelled() const {
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace vxo
