/*
 * Builds a show's parts over a running engine, then points the engine's trigger actions and clock
 * at them; the destructor undoes both once the song has stopped and the ports have closed.
 * services hands the runner references to these members, so the station must outlive any show that
 * uses them.
 */
#include "desk/ShowStation.h"

#include "audio/SongFiles.h"

namespace vxo {

namespace {

ShowUdpReceiver::Options remoteOptions(const ShowStation::Options& o) {
    ShowUdpReceiver::Options r;
    r.port = o.ports.remote;
    r.listen = o.network.listen;
    r.allow = o.network.allow;
    return r;
}

} // namespace

// Members initialise in declaration order: the messenger before the trigger actions and song
// player that hold it, m_engine before the player and show engine that use it, and m_o before
// every member that reads its fields.
ShowStation::ShowStation(const Clock& clock, OutputEngine& engine, FollowPlayer follow, AudioDevice& sound,
                         AudioEvents& audioEvents, NetworkLog& log, PlayerAddressTable& players, Options options)
    : m_clock(clock), m_o(std::move(options)), m_log(log), m_messenger(log, players, m_o.ports, m_o.network.listen),
      m_triggers(m_messenger, log), m_engine(&engine), m_follow(std::move(follow)),
      m_player(sound, *m_engine, audioEvents, WorkCopies::in(m_o.workingFolder).play), m_showEngine(*m_engine),
      m_audio(m_player),
      m_loader(ShowSongLoader::Options{m_o.dataFolder, m_o.workingFolder, nullptr}),
      m_songPlayer(EngineSongPlayer::Parts{m_showEngine, m_audio, m_messenger, log, m_triggers, clock,
                                           m_o.workingFolder, m_o.timing}),
      m_remote(log, m_remoteState, remoteOptions(m_o)) {
    // From here on the engine fires the show's triggers and, through follow, reads this station's
    // player as its clock.
    m_engine->setTriggerActions(&m_triggers);
    if (m_follow)
        m_follow(&m_player);
    m_engine->setShowRunning(true);
}

ShowStation::~ShowStation() {
    // Teardown runs in order: remote commands stop, the song stops and is waited for, and the
    // engine halts and then finishes so its ports close.
    m_remote.stop();
    m_audio.stop();
    m_showEngine.haltOutput();
    m_showEngine.finish();
    // The engine stops reading the player's position and firing the show's triggers before
    // either goes.
    if (m_follow)
        m_follow(nullptr);
    m_engine->setTriggerActions(nullptr);
}

ShowServices ShowStation::services(UserPrompts& prompts) {
    return ShowServices{m_clock,
                        prompts,
                        m_showEngine,
                        m_audio,
                        m_loader,
                        m_songPlayer,
                        m_remote,
                        m_remoteState,
                        m_o.dataFolder,
                        m_o.workingFolder,
                        kSongRestMs,
                        [this](bool open, const std::filesystem::path& file) {
                            // The engine's debug trace opens on the given file when open is true
                            // and closes otherwise.
                            if (open)
                                m_engine->trace().open(file);
                            else
                                m_engine->trace().close();
                        }};
}

} // namespace vxo
