#pragma once

#include "support/Progress.h"

#include <memory>

class QProgressDialog;
class QWidget;

namespace vxo {

// The progress window of long loads and saves, on the UI thread only. It appears only when the
// work lasts long enough to be worth showing.
class QtProgress final : public Progress {
public:
    explicit QtProgress(QWidget* parent = nullptr);
    ~QtProgress() override;
    void setParent(QWidget* parent) { m_parent = parent; }

    void begin(std::string_view title, std::uint64_t total) override;
    void step(std::uint64_t done, std::string_view text = {}) override;
    void end() override;
    bool cancelled() const override;
    QProgressDialog* dialog() const { return m_dialog.get(); }

private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::uint64_t m_total = 0;
};

} // namespace vxo
