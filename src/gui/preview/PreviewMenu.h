#pragma once

#include "MenuHost.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QDialog;

namespace vxo {

class ChannelPreviewWindow;
class LayoutEditor;

// The PreView and PreviewPen menus and the transport panel's "Display Preview" switch: the
// channel strokes over the sequence's photographs, edited and played, and the layout editor.
class PreviewMenu final : public QObject {
    Q_OBJECT
public:
    PreviewMenu(MenuHost& host, const MenuParts& parts, QCheckBox* displaySwitch);
    ~PreviewMenu() override;

    ChannelPreviewWindow& window();
    LayoutEditor* layoutEditor() { return m_layout.get(); }

    void editPreview();
    void returnToSequence();
    void manageImages();
    void adjustBrightness();
    void fixAlignment();
    void editNewPreview();
    // The song's play position: the preview shows the cell it falls in.
    void playPosition(std::optional<std::uint64_t> songFrames);
    void displaySwitched(bool on);

private:
    // "Preview BitMap": the image slots; the chosen index, or nullopt (cancelled / none).
    std::optional<int> chooseImage(bool manage);
    // "Preview Vector across Multiple Channels": first and last positions, or nullopt.
    std::optional<std::pair<std::size_t, std::size_t>> askChannelRange(bool& single);

    MenuHost& m_host;
    Session& m_session;
    FileChooser& m_files;
    ChannelPane& m_channelPane;
    GridRows& m_grid;
    QPointer<QCheckBox> m_display;
    std::unique_ptr<ChannelPreviewWindow> m_window;
    std::unique_ptr<LayoutEditor> m_layout;
    QPointer<QDialog> m_brightness;
};

} // namespace vxo
