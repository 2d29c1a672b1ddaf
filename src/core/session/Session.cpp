#include "session/Session.h"

#include "support/Files.h"

#include <cstdlib>

namespace vxo {

std::optional<SequencePath> splitSequencePath(std::string_view fullPath) {
    const auto sep = fullPath.find_last_of("/\\");
    const auto dot = fullPath.find_last_of('.');
    if (sep == std::string_view::npos || dot == std::string_view::npos || dot < sep + 2)
        return std::nullopt;
    SequencePath p;
    p.folder = sep == 0 ? std::filesystem::path("/") : std::filesystem::path(fullPath.substr(0, sep));
    p.baseName = std::string(fullPath.substr(sep + 1, dot - sep - 1));
    p.extension = std::string(fullPath.substr(dot + 1));
    return p;
}

std::filesystem::path chooseHomeFolder(const std::optional<std::string>& option) {
    if (option && !option->empty())
        return std::filesystem::absolute(*option);
    if (const char* env = std::getenv("VXO_HOME"); env && *env)
        return std::filesystem::absolute(env);
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / "VXO";
    return std::filesystem::absolute("VXO");
}

Session::Session(std::filesystem::path homeFolder, const Clock& clock, UserPrompts& prompts)
    : m_clock(clock), m_prompts(prompts), m_home(std::move(homeFolder)), m_keys(clock), m_trace(clock) {}

bool Session::createHomeFolders() {
    bool ok = createFolder(m_home);
    for (std::string_view sub : kHomeSubfolders)
        ok = createFolder(m_home / sub) && ok;
    return ok;
}

bool Session::activateSequenceFolder(std::string_view fullPath) {
    const auto parts = splitSequencePath(fullPath);
    if (!parts) {
        m_prompts.message(kFileNameError);
        return false;
    }
    // The USB adapters are reached through libftdi, which needs no loading step.
    m_sequenceFolder = parts->folder;
    m_baseName = parts->baseName;
    return true;
}

void Session::unbindSequence() {
    m_sequenceFolder.clear();
    m_baseName.clear();
}

std::filesystem::path Session::storeFile(std::string_view recordName) const {
    std::filesystem::path name = m_baseName;
    name += "_";
    name += recordName;
    return workingFolder() / name;
}

GuidKey Session::newKey() {
    m_flags.modified = true;
    return m_keys.next();
}

EffectData Session::newEffect() {
    EffectData e;
    e.E_Guid = newKey();
    return e;
}

RawChan* Session::addChannel(const ChannelSpec& spec) {
    auto added = m_channels.add(spec, m_document.numberOfTimeCells());
    if (!added) {
        m_prompts.message(added.error());
        return nullptr;
    }
    m_flags.modified = true;
    return *added;
}

bool Session::setResolution(std::uint16_t units25ms) {
    const std::uint16_t before = m_document.h_Resolution25MsecUnits;
    if (auto r = changeResolution(m_document, m_channels, units25ms); !r) {
        m_prompts.message(r.error());
        return false;
    }
    if (m_document.h_Resolution25MsecUnits != before)
        m_flags.modified = true;
    return true;
}

void Session::writeTrace(std::string_view message) {
    m_trace.write(workingFolder() / kTcpIpTraceFile, message);
}

bool Session::close(const CloseSteps& steps) {
    if (m_flags.saving)
        return false;
    if (m_flags.modified && m_prompts.askYesNo(kSaveBeforeExitQuestion) == Answer::Yes) {
        // A save that failed, or a New Sequence cancelled, keeps the program open and the work
        // modified, so the user can try again.
        const bool saved = m_document.sequencePath.size() < 5 ? steps.newSequence && steps.newSequence()
                                                               : steps.saveSequence && steps.saveSequence();
        if (!saved)
            return false;
    }
    if (steps.stopPlayback)
        steps.stopPlayback();
    if (m_storeOpen) {
        if (steps.closeStore)
            steps.closeStore();
        m_storeOpen = false;
    }
    return true;
}

} // namespace vxo
