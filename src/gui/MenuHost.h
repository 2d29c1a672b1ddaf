#pragma once

#include "MainMenu.h"

#include <functional>

class QAction;
class QObject;
class QWidget;

namespace vxo {

class Audio;
class ChannelPane;
class DeskCommands;
class EffectOperations;
class EffectStore;
class FileChooser;
class LiveOutput;
class MyRightView;
class Progress;
class Session;
class Transport;
struct GridRows;

// What a feature's menu asks of the window it sits in. The window implements it, so a feature
// that binds its own commands includes nothing of the window.
class MenuHost {
public:
    virtual QAction* action(MenuId id) const = 0;
    // The parent of the commands' dialogs; closing it ends the program run.
    virtual QWidget& mainWindow() = 0;
    // After a command: the entries greyed as the sequence now allows, the status bar's texts.
    virtual void afterCommand() = 0;
    // The grid's rows or effects changed: the grid and the channel names draw again.
    virtual void gridChanged() = 0;
    // The waveform pane draws the sequence's song, and the sticky channels, again.
    virtual void showCurrentSong() = 0;

protected:
    ~MenuHost() = default;
};

// The program's objects and the window's panes the feature menus work on. The application and
// the window own them all, for longer than the menus live.
struct MenuParts {
    Session& session;
    EffectStore& store;
    DeskCommands& commands;
    Progress& progress;
    FileChooser& files;
    // The rows the active display group gives.
    GridRows& grid;
    EffectOperations& editing;
    LiveOutput& live;
    MyRightView& view;
    ChannelPane& channelPane;
    Audio& audioPane;
    Transport& transport;
};

// Binds a menu entry to a command and enables it; the window catches up after each run.
void bindCommand(MenuHost& host, QObject* context, MenuId id, std::function<void()> run);

// The commands that work on channels are silent while a show runs or there are none.
bool haveChannels(const Session& session);

} // namespace vxo
