/*
 * Declares two modal editors, one for an effect and one for a pixel-plane effect. Each edits a
 * caller-owned model through a reference and reports problems through a UserPrompts. Both override
 * accept(), so OK goes through the dialog's own handling before the dialog closes. Only references
 * are kept, so the model and prompts must outlive the dialog.
 */
#pragma once

#include "editor/EffectEditor.h"

#include <QDialog>

// Forward declarations are enough here because the dialogs store only pointers to these widgets.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vxo {

class UserPrompts;

// "Modify Effect": shows an EffectEditorModel; OK runs its checks and stays open on the first
// failing one.
class ModifyEffectDialog : public QDialog {
    Q_OBJECT
public:
    ModifyEffectDialog(EffectEditorModel& model, UserPrompts& prompts, QWidget* parent = nullptr);

    bool deleteRequested() const { return m_delete; }
    void accept() override;

private:
    void showKind();
    void readFields();

    EffectEditorModel& m_model;
    UserPrompts& m_prompts;
    QFormLayout* m_form = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QLineEdit* m_length = nullptr;
    QLineEdit* m_level = nullptr;
    QLineEdit* m_specific = nullptr;
    QPushButton* m_startColor = nullptr;
    QPushButton* m_endColor = nullptr;
    QCheckBox* m_justColor = nullptr;
    QCheckBox* m_whole = nullptr;
    QPushButton* m_deleteButton = nullptr;
    // Starts false; deleteRequested() lets the caller read it once exec() has returned.
    bool m_delete = false;
};

// "Modify PixelPlane Effect".
class ModifyPixelPlaneDialog : public QDialog {
    Q_OBJECT
public:
    ModifyPixelPlaneDialog(PixelPlaneEditorModel& model, UserPrompts& prompts, QWidget* parent = nullptr);
    void accept() override;

private:
    PixelPlaneEditorModel& m_model;
    UserPrompts& m_prompts;
    QLineEdit* m_inStart = nullptr;
    QLineEdit* m_inTics = nullptr;
    QLineEdit* m_outEnd = nullptr;
    QLineEdit* m_outTics = nullptr;
    QComboBox* m_speed = nullptr;
};

} // namespace vxo
