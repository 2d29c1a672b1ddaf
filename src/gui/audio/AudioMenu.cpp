// The Audio File menu: the song of the sequence, the speed it plays at, its filters and length.
#include "audio/AudioMenu.h"

#include "audio/AudioDialogs.h"
#include "audio/AudioFilter.h"
#include "audio/Transport.h"
#include "desk/DeskCommands.h"
#include "session/Session.h"

#include <QAction>
#include <QSpinBox>

namespace vxo {

// Every entry except the four speed entries is bound through the command helper. The speed entries
// are wired directly so that each carries its own percent.
AudioMenu::AudioMenu(MenuHost& host, const MenuParts& parts)
    : m_host(host), m_session(parts.session), m_commands(parts.commands), m_transport(parts.transport) {
    // Wraps a member-function pointer in a plain callable for bindCommand, so each bound entry
    // runs that member on this menu.
    auto command = [this](MenuId id, void (AudioMenu::*run)()) {
        bindCommand(m_host, this, id, [this, run] { (this->*run)(); });
    };
    command(MenuId::AddSong, &AudioMenu::addSong);
    command(MenuId::NoAudio, &AudioMenu::noAudio);
    // Triggering Play 3/4 Speed passes 75 to setPlaySpeed. That stores the value for playSpeed()
    // and forwards it to the transport.
    const std::pair<MenuId, int> speeds[] = {{MenuId::PlayFullSpeed, 100},
                                             {MenuId::Play34Speed, 75},
                                             {MenuId::Play12Speed, 50},
                                             {MenuId::Play14Speed, 25}};
    for (const auto& [id, percent] : speeds) {
        QAction* a = m_host.action(id);
        // These entries are enabled here whether or not a song is loaded. setPlaySpeed still
        // ignores them in show mode.
        a->setEnabled(true);
        // The init-capture copies the structured binding into the lambda, because a structured
        // binding cannot be captured by name before C++20.
        connect(a, &QAction::triggered, this, [this, percent = percent] { setPlaySpeed(percent); });
    }
    command(MenuId::ApplyFilter, &AudioMenu::applyFilter);
    command(MenuId::RemoveFilter, &AudioMenu::removeFilterCommand);
    command(MenuId::LengthenAudio, &AudioMenu::lengthenAudio);
    command(MenuId::ShortenAudio, &AudioMenu::shortenAudio);
    command(MenuId::SelectABeatTrackChannel, &AudioMenu::selectBeatTrack);
}

void AudioMenu::refresh() {
    // The song entries are greyed once the sequence has a song.
    const bool song = m_session.document().songPresent;
    m_host.action(MenuId::AddSong)->setEnabled(!song);
    m_host.action(MenuId::NoAudio)->setEnabled(!song);
}

void AudioMenu::shortenAudio() {
    // songLengthChanged is emitted even when nothing was shortened. The window closes only when
    // shortenSong reports it was done.
    const bool done = m_commands.shortenSong();
    Q_EMIT songLengthChanged();
    if (done)
        m_host.mainWindow().close();
}

void AudioMenu::addSong() {
    // The checks short-circuit, so ensureSequence runs only outside show mode and only while the
    // sequence has no song.
    if (m_session.flags().showMode || m_session.document().songPresent || !m_commands.ensureSequence())
        return;
    MP3_Convert dialog(m_session, &m_host.mainWindow());
    // songLoaded redraws the song while the dialog is still open.
    connect(&dialog, &MP3_Convert::songLoaded, this, [this] { m_host.showCurrentSong(); });
    dialog.exec();
    // Saves only when the dialog left a song in place, so a cancelled load saves nothing.
    if (m_session.document().songPresent)
        m_commands.save();
}

void AudioMenu::noAudio() {
    if (m_session.flags().showMode || m_session.document().songPresent || !m_commands.ensureSequence())
        return;
    NoAudioDialog dialog(&m_host.mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pane is redrawn only when attachSilentTrack reports the silent track was attached.
    if (m_commands.attachSilentTrack(static_cast<std::uint32_t>(dialog.minutes->value()),
                                     static_cast<std::uint32_t>(dialog.seconds->value()),
                                     static_cast<std::uint32_t>(dialog.milliseconds->value())))
        m_host.showCurrentSong();
}

void AudioMenu::applyFilter() {
    const MyDocument& doc = m_session.document();
    // m_filterOpen refuses a second filter dialog while one is still running in exec's nested
    // event loop. Entries with a nonzero NoAudioUsed are refused as well.
    if (m_session.flags().showMode || !doc.songPresent || doc.NoAudioUsed != 0 || m_filterOpen)
        return;
    m_filterOpen = true;
    DSPFilter dialog(m_session, &m_host.mainWindow());
    dialog.exec();
    m_filterOpen = false;
    // The song is redrawn after every close of the filter dialog, accepted or not.
    m_host.showCurrentSong();
}

void AudioMenu::removeFilterCommand() {
    const MyDocument& doc = m_session.document();
    if (m_session.flags().showMode || !doc.songPresent || doc.NoAudioUsed != 0)
        return;
    // The song is redrawn only when removeFilter reports that it changed something.
    if (removeFilter(m_session))
        m_host.showCurrentSong();
}

void AudioMenu::lengthenAudio() {
    // lengthenSong asks for the length through this callback. A cancelled dialog returns nullopt.
    // Otherwise the value is in milliseconds: 1 min 2 s 500 ms gives (60 + 2) * 1000 + 500 =
    // 62500.
    const bool done = m_commands.lengthenSong([this]() -> std::optional<std::uint32_t> {
        NoAudioDialog dialog(&m_host.mainWindow());
        dialog.setWindowTitle("Lengthen Audio with Silence");
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return static_cast<std::uint32_t>((dialog.minutes->value() * 60 + dialog.seconds->value()) * 1000 +
                                          dialog.milliseconds->value());
    });
    Q_EMIT songLengthChanged();
    if (done)
        m_host.mainWindow().close();
}

void AudioMenu::selectBeatTrack() {
    if (m_session.flags().showMode)
        return;
    SelectBeatTrack dialog(m_session, &m_host.mainWindow());
    dialog.exec();
}

void AudioMenu::setPlaySpeed(int percent) {
    // In show mode the speed stays unchanged, both for playSpeed() and for the transport.
    if (m_session.flags().showMode)
        return;
    m_playSpeed = percent;
    m_transport.setSpeed(percent);
    Q_EMIT playSpeedChanged(percent);
}

} // namespace vxo
