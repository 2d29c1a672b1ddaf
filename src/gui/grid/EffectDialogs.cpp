/*
 * Two modal editors for a single effect and for a pixel plane effect, each working on a model
 * object passed in by reference. The constructor fills the widgets from the model and asks the
 * model which fields to show. On OK, accept reads every field back into the model, and the model's
 * validate decides whether the dialog closes. A problem is shown through UserPrompts, and the
 * dialog stays open for the user to correct it.
 */
#include "grid/EffectDialogs.h"

#include "qt/BgrColor.h"
#include "support/UserPrompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace vxo {

namespace {

// A number field; text that is not a number reads as a value every check refuses.
float readFloat(const QLineEdit* e) {
    // If the text is not a number, ok stays false, so empty or mistyped text reads as -1 rather
    // than 0.
    bool ok = false;
    const float v = e->text().trimmed().toFloat(&ok);
    return ok ? v : -1.0f;
}

// Numbers too large for 32 bits read as the largest, so the range checks name them.
std::uint32_t readUnsigned(const QLineEdit* e, std::uint32_t bad) {
    bool ok = false;
    // The text is read at 64 bits first so it can be clamped: "5000000000" becomes 4294967295
    // instead of wrapping to 705032704.
    const qulonglong v = e->text().trimmed().toULongLong(&ok);
    return ok ? static_cast<std::uint32_t>(std::min<qulonglong>(v, UINT32_MAX)) : bad;
}

} // namespace

ModifyEffectDialog::ModifyEffectDialog(EffectEditorModel& model, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompts(prompts) {
    setObjectName("ModifyEffect");
    setWindowTitle("Modify Effect");
    auto* layout = new QVBoxLayout(this);
    // The effect's key is shown only when the dialog edits a real effect's fields.
    auto* guid = new QLabel(QString::number(model.key()), this);
    guid->setObjectName("Guid");
    guid->setVisible(model.showsEffectFields());
    layout->addWidget(guid);

    auto* kindBox = new QGroupBox("Effect Type", this);
    auto* kindLayout = new QVBoxLayout(kindBox);
    m_kinds = new QButtonGroup(this);
    // Each radio button's id is the kind constant itself, so idClicked and button(model.kind())
    // use kinds directly, with no mapping table.
    const std::pair<const char*, int> kinds[] = {{"Ramp UP", kRampUp},
                                                 {"Ramp Down", kRampDown},
                                                 {"Level", kLevel},
                                                 {"Specific Value - DMX", kSpecific}};
    for (const auto& [text, id] : kinds) {
        auto* b = new QRadioButton(text, kindBox);
        m_kinds->addButton(b, id);
        kindLayout->addWidget(b);
    }
    // The group stays visible but is greyed out when the model fixes the kind.
    kindBox->setEnabled(!model.kindFixed());
    kindBox->setVisible(model.showsEffectFields());
    layout->addWidget(kindBox);

    auto* form = m_form = new QFormLayout;
    auto field = [&](const char* label, const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        form->addRow(label, e);
        return e;
    };
    m_start = field("Start Value", "StartValue");
    m_end = field("End Value", "EndValue");
    m_length = field("Length of Effect - #cells", "Length");
    m_level = field("Level Intensity", "LevelIntensity");
    m_specific = field("Specific Value", "SpecificValue");
    layout->addLayout(form);

    m_startColor = new QPushButton(this);
    m_startColor->setObjectName("StartColor");
    m_endColor = new QPushButton("Ending Color", this);
    m_endColor->setObjectName("EndColor");
    m_justColor = new QCheckBox("Just Color Shift", this);
    m_whole = new QCheckBox("PixelPlane-Ignore Selection Length - Do Complete effect", this);
    m_whole->setObjectName("WholeEffect");
    // The loop sets the shared visibility first; the lines after it narrow it for the end colour
    // and for Just Color Shift, so they must come after the loop.
    for (QWidget* w : {static_cast<QWidget*>(m_startColor), static_cast<QWidget*>(m_endColor),
                       static_cast<QWidget*>(m_justColor)}) {
        layout->addWidget(w);
        w->setVisible(model.colorsShown());
    }
    m_endColor->setVisible(model.showsEndColor());
    if (!model.showsEffectFields())
        m_startColor->setText(model.showsEndColor() ? "Starting Color" : "Color");
    m_justColor->setVisible(model.colorsShown() && model.showsEffectFields());
    m_whole->setVisible(model.showsWholeEffectChoice());
    layout->addWidget(m_whole);
    m_deleteButton = new QPushButton("Delete Effect", this);
    m_deleteButton->setVisible(model.mode() == EffectEditorModel::Mode::Effect);
    layout->addWidget(m_deleteButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    m_start->setText(QString::number(model.start));
    m_end->setText(QString::number(model.end));
    m_length->setText(QString::number(model.length));
    m_level->setText(QString::number(model.level));
    m_specific->setText(QString::number(model.specific));
    m_justColor->setChecked(model.justColorShift);
    m_whole->setChecked(model.pixelPlaneWhole);
    m_startColor->setStyleSheet(colorStyle(model.startColor));
    m_endColor->setStyleSheet(colorStyle(model.endColor));
    // If no button carries the model's kind, none starts checked.
    if (QAbstractButton* b = m_kinds->button(model.kind()))
        b->setChecked(true);
    // Run after the fields are filled so the rows hidden for the current kind are hidden from the
    // first show.
    showKind();

    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) {
        // Typed values are saved to the model before chooseKind runs, so they are not lost when
        // the kind changes; then only start, end and level are written back, because those are the
        // fields the new kind may reset.
        readFields();
        m_model.chooseKind(static_cast<std::uint16_t>(id));
        m_start->setText(QString::number(m_model.start));
        m_end->setText(QString::number(m_model.end));
        m_level->setText(QString::number(m_model.level));
        showKind();
    });
    connect(m_startColor, &QPushButton::clicked, this, [this] {
        // On Cancel, getColor returns an invalid colour and the model keeps its colour. A chosen
        // colour is written into the model at once, before OK or Cancel.
        const QColor c = QColorDialog::getColor(fromBgr(m_model.startColor), this);
        if (c.isValid()) {
            m_model.startColor = toBgr(c);
            m_startColor->setStyleSheet(colorStyle(m_model.startColor));
        }
    });
    connect(m_endColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(fromBgr(m_model.endColor), this);
        if (c.isValid()) {
            m_model.endColor = toBgr(c);
            m_endColor->setStyleSheet(colorStyle(m_model.endColor));
        }
    });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        // Asked over the open dialog: No goes back to the edits as they are.
        if (m_prompts.askYesNo(kDeleteEffectQuestion) != Answer::Yes)
            return;
        // Deleting skips readFields and validate: the caller reads m_delete, not the field values.
        m_delete = true;
        QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &ModifyEffectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ModifyEffectDialog::showKind() {
    const bool defaults = m_model.mode() == EffectEditorModel::Mode::Defaults;
    auto show = [this](QLineEdit* e, bool on) {
        m_form->setRowVisible(e, on);
    };
    show(m_start, m_model.showsRampValues());
    show(m_end, m_model.showsRampValues());
    show(m_level, m_model.showsLevel());
    show(m_specific, m_model.showsSpecific());
    // In Defaults mode the length row stays hidden whatever the kind.
    show(m_length, !defaults && m_model.showsEffectFields());
}

void ModifyEffectDialog::readFields() {
    m_model.start = readFloat(m_start);
    m_model.end = readFloat(m_end);
    m_model.level = readFloat(m_level);
    // Unreadable text becomes 65536 for the specific value and 0 for the length; a number above 32
    // bits is clamped as readUnsigned does.
    m_model.specific = readUnsigned(m_specific, 65536);
    m_model.length = readUnsigned(m_length, 0);
    m_model.justColorShift = m_justColor->isChecked();
    m_model.pixelPlaneWhole = m_whole->isChecked();
}

void ModifyEffectDialog::accept() {
    readFields();
    // validate returns a message only when something is wrong. Returning before QDialog::accept
    // keeps the dialog open with the user's text intact.
    if (const auto problem = m_model.validate()) {
        m_prompts.message(*problem);
        return;
    }
    QDialog::accept();
}

ModifyPixelPlaneDialog::ModifyPixelPlaneDialog(PixelPlaneEditorModel& model, UserPrompts& prompts,
                                               QWidget* parent)
    : QDialog(parent), m_model(model), m_prompts(prompts) {
    setObjectName("ModifyPixelPlaneEffect");
    setWindowTitle("Modify PixelPlane Effect");
    auto* form = new QFormLayout(this);
    auto field = [&](const char* label, const char* name, const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        form->addRow(label, e);
        return e;
    };
    // Unlike the effect dialog, these fields get their values as they are created; nothing here
    // hides or changes them later.
    m_inStart = field("Front RampUp Starting Value", "FadeInStart", QString::number(model.fadeInStart));
    m_inTics = field("Number of Tics to Ramp Over", "FadeInTics", QString::number(model.fadeInTics));
    m_outEnd = field("End RampDown Ending Value", "FadeOutEnd", QString::number(model.fadeOutEnd));
    m_outTics = field("Number of Tics to Ramp Over", "FadeOutTics", QString::number(model.fadeOutTics));
    form->addRow(new QLabel("To Remove Fade - Set Tics to ZERO", this));
    m_speed = new QComboBox(this);
    m_speed->addItems({"Full Speed", "Half Speed", "Third Speed", "Quarter Speed"});
    // The combo index is speed minus one, so a speed of 2 selects index 1, "Half Speed". accept
    // reverses the mapping.
    m_speed->setCurrentIndex(model.speed - 1);
    form->addRow(m_speed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ModifyPixelPlaneDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ModifyPixelPlaneDialog::accept() {
    m_model.fadeInStart = readFloat(m_inStart);
    // Unreadable tic counts read as 70000 and unreadable fade values as -1, and the model's
    // validate then judges them.
    m_model.fadeInTics = readUnsigned(m_inTics, 70000);
    m_model.fadeOutEnd = readFloat(m_outEnd);
    m_model.fadeOutTics = readUnsigned(m_outTics, 70000);
    m_model.speed = static_cast<std::uint16_t>(m_speed->currentIndex() + 1);
    if (const auto problem = m_model.validate()) {
        m_prompts.message(*problem);
        return;
    }
    QDialog::accept();
}

} // namespace vxo
