#pragma once

#include "support/FileChooser.h"

class QWidget;

namespace vxo {

// File dialogs for core's file choices; a save dialog asks before overwriting.
class QtFileChooser final : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<std::filesystem::path> choose(const FileRequest& request) override;

private:
    QWidget* m_parent;
};

} // namespace vxo
