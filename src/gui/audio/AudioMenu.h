#pragma once

#include "MenuHost.h"

#include <QObject>

namespace vxo {

// The Audio File entries of the main menu (the song, the play speeds, the filters, shortening
// and lengthening) and the beat track's channel, bound to their actions.
class AudioMenu final : public QObject {
    Q_OBJECT
public:
    AudioMenu(MenuHost& host, const MenuParts& parts);
    // Greys the song entries once the sequence has a song.
    void refresh();
    // 100, 75, 50 or 25: the speed the next play uses.
    int playSpeed() const { return m_playSpeed; }

Q_SIGNALS:
    void playSpeedChanged(int percent);
    // After Shorten or Lengthen, before the window closes for the new run.
    void songLengthChanged();

private:
    void addSong();
    void noAudio();
    void applyFilter();
    void removeFilterCommand();
    void shortenAudio();
    void lengthenAudio();
    void selectBeatTrack();
    void setPlaySpeed(int percent);

    MenuHost& m_host;
    Session& m_session;
    DeskCommands& m_commands;
    Transport& m_transport;
    int m_playSpeed = 100;
    bool m_filterOpen = false;
};

} // namespace vxo
