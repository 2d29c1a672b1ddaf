// The preview entries of the main menu.
#include "preview/PreviewMenu.h"

#include "audio/Transport.h"
#include "channels/ChannelPane.h"
#include "editor/GridRows.h"
#include "output/LiveOutput.h"
#include "output/OutputSnapshot.h"
#include "preview/ChannelPreviewWindow.h"
#include "preview/ChannelVectors.h"
#include "preview/LayoutEditor.h"
#include "session/Session.h"
#include "support/FileChooser.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace vxo {

namespace {

// The message shown by the "Delete key removes preview" menu command; that command only shows this
// text and changes nothing.
constexpr std::string_view kDeleteKeyReminder =
    "In Edit Preview, select the channel and press the DELETE key to remove its last vector or all of them";

} // namespace

// Each menu id is bound to a lambda here. The preview window is not built here: the first command
// or signal that calls window() creates it.
PreviewMenu::PreviewMenu(MenuHost& host, const MenuParts& parts, QCheckBox* displaySwitch)
    : m_host(host), m_session(parts.session), m_files(parts.files), m_channelPane(parts.channelPane),
      m_grid(parts.grid), m_display(displaySwitch) {
    // Edit Preview, Manage Preview Image Files, Fix Vector Alignment and Edit New Preview do
    // nothing while the session's showMode flag is set. The other commands are not guarded.
    const auto free = [this] {
        return !m_session.flags().showMode;
    };
    bindCommand(host, this, MenuId::EditPreview, [this, free] {
        if (free())
            editPreview();
    });
    bindCommand(host, this, MenuId::ReturnToSequenceFromEditPreview, [this] { returnToSequence(); });
    bindCommand(host, this, MenuId::ManagePreviewImageFiles, [this, free] {
        if (free())
            manageImages();
    });
    // These two entries act as a pair of exclusive checks, starting on Single. The canvas itself
    // is only told the stroke mode when one of them is clicked.
    QAction* single = host.action(MenuId::VectorSingleChannel);
    QAction* multiple = host.action(MenuId::VectorMultipleChannels);
    single->setCheckable(true);
    multiple->setCheckable(true);
    single->setChecked(true);
    // window() builds the preview window if it does not exist yet, so picking a mode before Edit
    // Preview still works.
    bindCommand(host, this, MenuId::VectorSingleChannel, [this, single, multiple] {
        window().canvas().setStrokeMode(ChannelPreviewCanvas::StrokeMode::Single);
        single->setChecked(true);
        multiple->setChecked(false);
    });
    bindCommand(host, this, MenuId::VectorMultipleChannels, [this, single, multiple] {
        window().canvas().setStrokeMode(ChannelPreviewCanvas::StrokeMode::Multiple);
        single->setChecked(false);
        multiple->setChecked(true);
    });
    bindCommand(host, this, MenuId::AdjustPreviewBlackness, [this] { adjustBrightness(); });
    bindCommand(host, this, MenuId::FixVectorAlignmentWithImage, [this, free] {
        if (free())
            fixAlignment();
    });
    bindCommand(host, this, MenuId::EditNewPreview, [this, free] {
        if (free())
            editNewPreview();
    });
    // The entries in menu order. The entry at index i sets pen size kMinPenSize + i, so the first
    // sets kMinPenSize and the tenth sets kMinPenSize + 9. The lambda below captures its own copy
    // of the array.
    const MenuId pens[] = {MenuId::PenSize3,  MenuId::PenSize4, MenuId::PenSize5, MenuId::PenSize6,
                           MenuId::PenSize7,  MenuId::PenSize8, MenuId::PenSize9, MenuId::PenSize10,
                           MenuId::PenSize11, MenuId::PenSize12};
    for (std::uint16_t i = 0; i < 10; ++i) {
        const MenuId id = pens[i];
        QAction* a = host.action(id);
        a->setCheckable(true);
        // Only the first pen entry starts checked, matching index 0.
        a->setChecked(i == 0);
        bindCommand(host, this, id, [this, i, pens] {
            window().canvas().setPenSize(static_cast<std::uint16_t>(kMinPenSize + i));
            // Clearing every other pen entry keeps exactly one pen size checked.
            for (std::uint16_t k = 0; k < 10; ++k)
                m_host.action(pens[k])->setChecked(k == i);
        });
    }
    bindCommand(host, this, MenuId::DeleteKeyRemovesPreview,
                [this] { m_session.prompts().message(kDeleteKeyReminder); });

    // The switch may be absent. Playback, play start and returnToSequence then treat the display
    // as off.
    if (m_display) {
        m_display->setEnabled(true);
        connect(m_display, &QCheckBox::toggled, this, &PreviewMenu::displaySwitched);
    }
    connect(&parts.transport, &Transport::position, this, &PreviewMenu::playPosition);
    // Edits show in the preview at the next cell, as they reach the lights.
    connect(&parts.live, &LiveOutput::channelsRendered, this, [this](const std::vector<GuidKey>& keys) {
        // Only a window that is already shown is refreshed. The keys name just the channels that
        // were rendered.
        if (m_window && m_window->isVisible())
            m_window->canvas().republish(keys);
    });
    // This handler never creates the window; a play start before the first window() call publishes
    // nothing.
    connect(&parts.transport, &Transport::playingChanged, this, [this](bool playing) {
        // Each play takes the levels as they are rendered now.
        if (playing && m_window && m_display && m_display->isChecked())
            m_window->canvas().publish();
    });
}

PreviewMenu::~PreviewMenu() = default;

// The window is created lazily on first use, as a child of the main window. Its canvas gets two
// callbacks: askChannelRange, which asks for the channel span of a multi-channel stroke, and
// strokesChanged, which lets the host run its after-command step.
ChannelPreviewWindow& PreviewMenu::window() {
    if (!m_window) {
        m_window = std::make_unique<ChannelPreviewWindow>(m_session, &m_host.mainWindow());
        ChannelPreviewCanvas& canvas = m_window->canvas();
        canvas.askChannelRange = [this](bool& single) {
            return askChannelRange(single);
        };
        canvas.strokesChanged = [this] {
            m_host.afterCommand();
        };
    }
    return *m_window;
}

// Calling this again while the window is already visible in edit mode does nothing. Otherwise the
// background is picked from the non-empty image slots. No images gives -1 (no background), one
// image gives its slot, and several ask the user; cancelling that choice abandons the whole
// command.
void PreviewMenu::editPreview() {
    ChannelPreviewWindow& w = window();
    if (w.canvas().editMode() && w.isVisible())
        return;
    std::size_t images = 0;
    for (const auto& f : m_session.document().BitMapForPreviewFileName)
        images += f.empty() ? 0 : 1;
    int image = -1;
    if (images == 1) {
        image = 0;
        // The one image may sit in any slot.
        const auto& names = m_session.document().BitMapForPreviewFileName;
        // The loop keeps the last non-empty slot, which with a single image is its own slot. For
        // example, slots "", "a.bmp", "" give image 1.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty())
                image = static_cast<int>(i);
    } else if (images > 1) {
        const auto chosen = chooseImage(false);
        if (!chosen)
            return;
        image = *chosen;
    }
    // The channels are refreshed before selecting, so the picked key is checked against the
    // current set.
    w.refreshChannels();
    // The channel picked in the channel pane is the one strokes go to.
    if (const auto picked = m_channelPane.pickedRows(); picked && picked->first < m_grid.rows.size()) {
        const GuidKey key = m_grid.rows[picked->first];
        if (const RawChan* c = m_session.channels().findByKey(key); c && canCarryStrokes(*c))
            w.canvas().setSelected(key);
    }
    // The order matters: the image is set, the window is shown and raised, edit mode is turned on,
    // and focus goes to the canvas last so key presses reach it.
    w.canvas().setImage(image);
    w.show();
    w.raise();
    w.canvas().setEditMode(true);
    w.canvas().setFocus();
}

// Leaving edit mode keeps the window on screen only while the Display Preview switch is checked.
void PreviewMenu::returnToSequence() {
    if (!m_window)
        return;
    m_window->canvas().setEditMode(false);
    if (!m_display || !m_display->isChecked())
        m_window->hide();
}

// Each list item stores its slot index, so empty slots between images do not shift the returned
// index. In manage mode, Add and Delete change the document at once; pressing Cancel afterwards
// does not undo them.
std::optional<int> PreviewMenu::chooseImage(bool manage) {
    QDialog d(&m_host.mainWindow());
    d.setObjectName("PreviewBitMap");
    d.setWindowTitle("Preview BitMap");
    auto* layout = new QVBoxLayout(&d);
    auto* list = new QListWidget(&d);
    list->setObjectName("PreviewImages");
    layout->addWidget(list);
    auto fill = [this, list] {
        list->clear();
        const auto& names = m_session.document().BitMapForPreviewFileName;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty())
                continue;
            auto* item = new QListWidgetItem(QString::fromStdString(names[i]), list);
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
    };
    fill();
    auto selectedSlot = [list]() -> std::optional<int> {
        const auto items = list->selectedItems();
        if (items.isEmpty())
            return std::nullopt;
        return items.front()->data(Qt::UserRole).toInt();
    };
    if (manage) {
        auto* row = new QHBoxLayout;
        auto* add = new QPushButton("Add Preview Image", &d);
        auto* del = new QPushButton("Delete Preview", &d);
        row->addWidget(add);
        row->addWidget(del);
        layout->addLayout(row);
        // A false result from addImage is reported as all slots being full, and nothing is marked
        // modified.
        connect(add, &QPushButton::clicked, &d, [this, fill] {
            FileRequest req;
            req.filter = "Bit Map for Preview (*.bmp *.png *.jpg *.jpeg)";
            req.startFolder = m_session.workingFolder();
            const auto file = m_files.choose(req);
            if (!file)
                return;
            if (!addImage(m_session.document(), file->string())) {
                m_session.prompts().message("All 10 Preview Images are in Use");
                return;
            }
            m_session.flags().modified = true;
            fill();
        });
        // The yes/no question comes before the selection check, so an empty selection is only
        // reported after a Yes. After a deletion, an open canvas republishes its levels and
        // reloads its background.
        connect(del, &QPushButton::clicked, &d, [this, fill, selectedSlot] {
            if (m_session.prompts().askYesNo(kDeleteImageQuestion) != Answer::Yes)
                return;
            const auto slot = selectedSlot();
            if (!slot) {
                m_session.prompts().message(kNoSelectionMade);
                return;
            }
            deleteImage(m_session.document(), m_session.channels(), static_cast<std::size_t>(*slot));
            m_session.flags().modified = true;
            fill();
            if (m_window) {
                m_window->canvas().publish();
                m_window->canvas().backgroundChanged();
            }
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    layout->addWidget(buttons);
    std::optional<int> chosen;
    // OK with nothing selected keeps the dialog open after the message. Capturing chosen and d by
    // reference works because exec() runs the dialog to its end before this function returns.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        chosen = selectedSlot();
        if (!chosen) {
            m_session.prompts().message(kNoSelectionMade);
            return;
        }
        d.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(520, 300);
    // Any close other than OK returns nullopt, even if a slot was selected.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}

// Without a preview window the chosen slot is not applied anywhere, but Add and Delete have still
// changed the document.
void PreviewMenu::manageImages() {
    if (const auto chosen = chooseImage(true); chosen && m_window)
        m_window->canvas().setImage(*chosen);
}

// This only works in edit mode, and only one dialog can be open at a time. m_brightness is a
// QPointer, so it becomes null once the dialog deletes itself on close. The slider always starts
// at 0, not at the stored brightness.
void PreviewMenu::adjustBrightness() {
    if (!m_window || !m_window->canvas().editMode() || m_brightness)
        return;
    auto* d = new QDialog(m_window.get());
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setObjectName("PreviewBrightness");
    d->setWindowTitle("Preview Brightness");
    auto* layout = new QVBoxLayout(d);
    auto* slider = new QSlider(Qt::Vertical, d);
    slider->setRange(-kMaxImageBrightness, kMaxImageBrightness);
    slider->setValue(0);
    auto* use = new QPushButton("Use This Brightness", d);
    layout->addWidget(slider, 1, Qt::AlignHCenter);
    layout->addWidget(use);
    connect(slider, &QSlider::sliderReleased, d, [this, slider] {
        // The value is written only when the slider is released. A negative value is stored as its
        // 16-bit pattern, so -20 becomes 65516.
        m_session.document().PreviewBrightness =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(slider->value()));
        m_session.flags().modified = true;
        if (m_window)
            m_window->canvas().backgroundChanged();
    });
    connect(use, &QPushButton::clicked, d, &QDialog::close);
    m_brightness = d;
    d->resize(160, 320);
    d->show();
}

// Two Yes answers are needed. Edit Preview may itself be abandoned when the image choice is
// cancelled, so edit mode is checked again before alignment starts.
void PreviewMenu::fixAlignment() {
    UserPrompts& prompts = m_session.prompts();
    if (prompts.askYesNo(kAlignQuestion) != Answer::Yes || prompts.askYesNo(kAlignTipQuestion) != Answer::Yes)
        return;
    if (!m_window || !m_window->canvas().editMode() || !m_window->isVisible())
        editPreview();
    if (m_window && m_window->canvas().editMode())
        m_window->canvas().startAlignment();
}

// Only active channels that can carry strokes are listed, sorted by display order. The stable sort
// keeps table order when display orders are equal. Start and end are rows in this sorted list, not
// channel-table indices.
std::optional<std::pair<std::size_t, std::size_t>> PreviewMenu::askChannelRange(bool& single) {
    QDialog d(m_window.get());
    d.setObjectName("PreviewVectorMultipleChannels");
    d.setWindowTitle("Preview Vector across Multiple Channels");
    auto* grid = new QGridLayout(&d);
    auto* list = new QListWidget(&d);
    std::vector<const RawChan*> channels;
    {
        const ChannelTable& t = m_session.channels();
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].active && canCarryStrokes(t[i]))
                channels.push_back(&t[i]);
        std::stable_sort(channels.begin(), channels.end(), [](const RawChan* a, const RawChan* b) {
            return a->displayOrder < b->displayOrder;
        });
    }
    for (const RawChan* c : channels)
        list->addItem(QString::fromStdString(c->name));
    auto* startButton = new QPushButton("Start Channel", &d);
    auto* endButton = new QPushButton("End Channel", &d);
    auto* startName = new QLabel(&d);
    auto* endName = new QLabel(&d);
    auto* singleButton = new QPushButton("Make Vector Single Channel", &d);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    grid->addWidget(list, 0, 0, 4, 1);
    grid->addWidget(startButton, 0, 1);
    grid->addWidget(startName, 0, 2);
    grid->addWidget(endButton, 1, 1);
    grid->addWidget(endName, 1, 2);
    grid->addWidget(singleButton, 2, 1, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 3);
    std::optional<std::size_t> start, end;
    // The chosen row and its name are recorded only when a row is both current and selected;
    // otherwise a message is shown.
    auto take = [&](std::optional<std::size_t>& slot, QLabel* label) {
        const int row = list->currentRow();
        if (row < 0 || list->selectedItems().isEmpty()) {
            m_session.prompts().message(kNoSelectionMade);
            return;
        }
        slot = static_cast<std::size_t>(row);
        label->setText(list->item(row)->text());
    };
    connect(startButton, &QPushButton::clicked, &d, [&] { take(start, startName); });
    connect(endButton, &QPushButton::clicked, &d, [&] { take(end, endName); });
    // single is only ever set to true here. Because of that, passing in true makes every outcome
    // return nullopt.
    connect(singleButton, &QPushButton::clicked, &d, [&] {
        single = true;
        d.accept();
    });
    // OK closes the dialog only when multiChannelProblem returns no message; otherwise its text is
    // shown and the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (const auto problem = multiChannelProblem(start, end)) {
            m_session.prompts().message(*problem);
            return;
        }
        d.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted || single)
        return std::nullopt;
    return std::pair{*start, *end};
}

// Positions are ignored without a window, while the switch is off or missing, and in edit mode. A
// missing position clears the shown cell; otherwise the cell is derived from the frame count and
// the document's resolution.
void PreviewMenu::playPosition(std::optional<std::uint64_t> songFrames) {
    if (!m_window || !m_display || !m_display->isChecked() || m_window->canvas().editMode())
        return;
    if (!songFrames) {
        m_window->canvas().showCell(std::nullopt);
        return;
    }
    m_window->canvas().showCell(cellOfPosition(*songFrames, m_session.document().resolution()));
}

// Toggling the switch never shows or hides the window while it is in edit mode. Turning it on with
// no image set picks the first non-empty slot, so slots "", "", "b.png" give 2. Turning it off
// clears the cell and hides the window.
void PreviewMenu::displaySwitched(bool on) {
    ChannelPreviewWindow& w = window();
    if (on) {
        if (!w.canvas().editMode()) {
            if (w.canvas().image() < 0) {
                const auto& names = m_session.document().BitMapForPreviewFileName;
                const auto first =
                    std::find_if(names.begin(), names.end(), [](const std::string& n) { return !n.empty(); });
                if (first != names.end())
                    w.canvas().setImage(static_cast<int>(first - names.begin()));
            }
            w.canvas().publish();
            w.show();
            w.raise();
        }
    } else if (!w.canvas().editMode()) {
        w.canvas().showCell(std::nullopt);
        w.hide();
    }
}

// One layout editor is created and then reused, so its document stays between uses of the command.
void PreviewMenu::editNewPreview() {
    if (!m_layout)
        m_layout = std::make_unique<LayoutEditor>(m_session, m_files, &m_host.mainWindow());
    m_layout->start();
}

} // namespace vxo
