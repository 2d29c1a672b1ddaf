#pragma once

#include "MainMenu.h"
#include "library/LibraryInsert.h"

#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace vxo {

class Application;
class MyRightView;
struct GridRows;

// The five library entries of the main menu: view, make, add to, insert from a library and
// load a channel layout. Holds the insert that waits for its click in the grid view.
class LibraryMenu final : public QObject {
    Q_OBJECT
public:
    using ActionOf = std::function<QAction*(MenuId)>;
    // What the entries need of the main window.
    struct Frame {
        MyRightView* grid = nullptr;
        std::function<const GridRows&()> rows;
        // New Sequence's naming step; true when the sequence has a name afterwards.
        std::function<bool()> nameSequence;
        // Channels or groups were added: the channel pane and the grid show them.
        std::function<void()> channelsChanged;
        // Effects were inserted, which cannot be undone: earlier steps cannot be either.
        std::function<void()> historyEnds;
    };

    LibraryMenu(Application& app, QWidget* window, const ActionOf& action, Frame frame);

    // The insert waiting for the click on its upper left cell.
    const std::optional<PendingInsert>& waitingInsert() const;

    void viewLibraries();
    void makeLibrary();
    void addToLibrary();
    void insertFromLibrary();
    void loadChannelLayout();

private:
    void wait(PendingInsert insert);
    void clearWait();

    Application& m_app;
    QWidget* m_window;
    Frame m_frame;
    mutable std::optional<PendingInsert> m_waiting;
};

} // namespace vxo
