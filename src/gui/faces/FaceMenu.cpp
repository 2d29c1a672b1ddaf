// The Animation menu.
#include "faces/FaceMenu.h"

#include "editor/GridRows.h"
#include "faces/FaceAnimation.h"
#include "faces/FaceDialogs.h"
#include "faces/FaceSetup.h"
#include "faces/FaceWindows.h"
#include "grid/EffectOperations.h"
#include "grid/MyRightView.h"
#include "model/PlayMark.h"
#include "qt/QtSettings.h"
#include "session/Session.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

#include <QWidget>

namespace vxo {

FaceMenu::FaceMenu(MenuHost& host, const MenuParts& parts) : m_host(host), m_parts(parts) {
    // The helper takes a pointer to member so all five commands share one guard. The guard is
    // evaluated each time a command fires, not when it is bound, so commands start working as soon
    // as a sequence is opened.
    auto command = [this](MenuId id, void (FaceMenu::*run)()) {
        bindCommand(m_host, this, id, [this, run] {
            // Nothing runs without a sequence or while a show plays.
            if (sequenceOpen())
                (this->*run)();
        });
    };
    command(MenuId::CreateVocalSheet, &FaceMenu::createVocalSheet);
    command(MenuId::AssignMouthPositionsToFace, &FaceMenu::assignMouthPositions);
    command(MenuId::AssignChannelsToMouthPositions, &FaceMenu::assignChannels);
    command(MenuId::PlaceAnimationEffects, &FaceMenu::placeAnimationEffects);
    command(MenuId::RegenerateFaceChannels, &FaceMenu::regenerateLightingChannels);
}

// Clears the grid's Space-key hook first, because that hook captures this menu. The three window
// pointers are QPointer, so a window that already closed and deleted itself yields null here, and
// deleting null does nothing.
FaceMenu::~FaceMenu() {
    m_parts.view.spaceKey = nullptr;
    delete m_animation.data();
    delete m_talking.data();
    delete m_vocals.data();
}

ProcessVocals* FaceMenu::vocals() const {
    return m_vocals;
}

Animation* FaceMenu::animation() const {
    return m_animation;
}

TalkingFace* FaceMenu::talkingFace() const {
    return m_talking;
}

// True only when show mode is off and the session has a base name; an empty base name means no
// sequence is loaded.
bool FaceMenu::sequenceOpen() const {
    return !m_parts.session.flags().showMode && !m_parts.session.baseName().empty();
}

// Names come from the vocal sheet loaded for face 1. If that sheet cannot be loaded, every name
// stays an empty string.
std::array<std::string, kFaces> FaceMenu::faceNames() const {
    std::array<std::string, kFaces> names{};
    const auto sheet =
        loadVocalSheet(vocalSheetPath(m_parts.session.workingFolder(), m_parts.session.baseName()), 1);
    if (sheet)
        std::copy(sheet->names.begin(), sheet->names.end(), names.begin());
    return names;
}

// Prefers the view's play cell, then the document's play mark, and falls back to cell 0 when
// neither exists.
std::uint32_t FaceMenu::positionCell() const {
    if (const auto cell = m_parts.view.playCell())
        return *cell;
    return playMarkCell(m_parts.session.document()).value_or(0);
}

// Cached after the first successful load; a failure caches nothing, so the next call asks again. A
// missing file offers to create one: Yes saves an empty dictionary in the home folder and treats
// it as loaded, while No lets the user pick another file.
PronunciationDictionary* FaceMenu::dictionary() {
    if (m_dictionary)
        return &*m_dictionary;
    UserPrompts& prompts = m_parts.session.prompts();
    std::filesystem::path file = m_parts.session.homeFolder() / kDictionaryFileName;
    PronunciationDictionary d;
    auto result = d.load(file);
    if (result == PronunciationDictionary::LoadResult::Missing) {
        if (prompts.askYesNo(kNewDictionaryQuestion) == Answer::Yes) {
            if (!d.save(file)) {
                prompts.message(kDictionarySaveError);
                return nullptr;
            }
            result = PronunciationDictionary::LoadResult::Loaded;
        } else {
            FileRequest request;
            request.filter = "VXO Dictionary (*.VXOdic)";
            request.startFolder = m_parts.session.homeFolder();
            const auto chosen = m_parts.files.choose(request);
            if (!chosen)
                return nullptr;
            prompts.message(kDictionaryElsewhereNote);
            file = *chosen;
            result = d.load(file);
            // A chosen file that turns out to be missing is reported as unopenable instead of
            // asking again.
            if (result == PronunciationDictionary::LoadResult::Missing)
                result = PronunciationDictionary::LoadResult::CannotOpen;
        }
    }
    if (result == PronunciationDictionary::LoadResult::CannotOpen) {
        prompts.message(kDictionaryOpenError);
        return nullptr;
    }
    if (result == PronunciationDictionary::LoadResult::BadHeader) {
        prompts.message(kBadDictionary);
        return nullptr;
    }
    // The file is remembered only on success, so saveDictionary writes back to wherever the
    // dictionary came from, which may be outside the home folder.
    m_dictionary = std::move(d);
    m_dictionaryFile = file;
    return &*m_dictionary;
}

// Returns true when no dictionary was ever loaded, so callers treat "nothing to save" as success.
bool FaceMenu::saveDictionary() {
    if (!m_dictionary)
        return true;
    if (m_dictionary->save(m_dictionaryFile))
        return true;
    m_parts.session.prompts().message(kDictionarySaveError);
    return false;
}

void FaceMenu::createVocalSheet() {
    // Only one vocal sheet window exists at a time; a second request brings the existing one
    // forward.
    if (m_vocals) {
        m_vocals->raise();
        m_vocals->activateWindow();
        return;
    }
    // The CMU dictionary is tried at most once per menu, even if loading fails. Its path comes
    // from the setting when one exists, otherwise from the default location.
    if (!m_cmuTried) {
        m_cmuTried = true;
        const auto setting = QtSettings().value(std::string(kCmuDictionarySetting));
        m_cmu.load(setting ? std::filesystem::path(*setting) : defaultCmuDictionary());
    }
    // May be null; the dialog still opens, and processRefusal is told whether a dictionary exists.
    PronunciationDictionary* d = dictionary();
    SpeechEngine::Options engine;
    // Speech audio stays on unless the setting is exactly "0"; a missing setting counts as "1".
    engine.audio = QtSettings().value("Faces/SpeakWords").value_or("1") != "0";
    ProcessVocals::Parts parts{m_parts.session,
                               d,
                               [this] { return saveDictionary(); },
                               m_cmu.loaded() ? &m_cmu : nullptr,
                               engine,
                               [this] { return positionCell(); }};
    // The dialog deletes itself on close, so m_vocals becomes null and the next command builds a
    // fresh one.
    m_vocals = new ProcessVocals(std::move(parts), &m_host.mainWindow());
    m_vocals->show();
}

// The dialog edits a copy of the table. The copy is written back, and the session marked modified,
// only when the user presses OK.
void FaceMenu::assignMouthPositions() {
    AssignMouth2Face dialog(m_parts.session.tables().mouthPositions, faceNames(), &m_host.mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_parts.session.tables().mouthPositions = dialog.table();
    m_parts.session.flags().modified = true;
}

void FaceMenu::assignChannels() {
    // The dialog changes the session's tables itself, so its exec result is not needed.
    AssignMouthChannels dialog(m_parts.session, faceNames(), &m_host.mainWindow());
    dialog.exec();
}

// Only one animation window at a time. The faces offered are those whose mouth channel entry has
// WActive set. Cancel or an empty choice does nothing.
void FaceMenu::placeAnimationEffects() {
    if (m_animation)
        return;
    std::vector<std::size_t> enabled;
    for (std::size_t f = 0; f < kFaces; ++f)
        if (m_parts.session.tables().mouthChannels[f].WActive)
            enabled.push_back(f);
    FaceChoice choice("Select Face to Animate", enabled, faceNames(), &m_host.mainWindow());
    choice.setObjectName("SelectFace2Animate");
    if (choice.exec() != QDialog::Accepted || !choice.chosen())
        return;
    openAnimation(*choice.chosen());
}

void FaceMenu::openAnimation(std::size_t face) {
    Session& session = m_parts.session;
    // Also bounds the face index, since openAnimation is public and can be called without the face
    // choice.
    if (m_animation || face >= kFaces)
        return;
    if (const auto refusal = animationRefusal(session, face, m_parts.grid.rows)) {
        session.prompts().message(*refusal);
        return;
    }
    // Sheet faces are numbered from 1, so face index 0 loads sheet face 1.
    const auto sheet = loadVocalSheet(vocalSheetPath(session.workingFolder(), session.baseName()),
                                      static_cast<int>(face + 1));
    if (!sheet) {
        session.prompts().message(kVocalsOpenFailed);
        return;
    }
    // Without a dictionary, the words are built against an empty one so the window still opens.
    static const PronunciationDictionary empty;
    const PronunciationDictionary* d = dictionary();
    Animation::Parts parts{
        session,
        face,
        faceTitle(sheet->names[face], face),
        animationWords(sheet->rows, d ? *d : empty, session.tables().mouthPositions, face),
        [this, face](const AnimationWord& w, std::uint32_t first, std::uint32_t last) {
            // Each placement is recorded as one editing step over the face's channels. The
            // returned flag lets the animation window advance only when something was actually
            // placed.
            PlacedWord placed;
            m_parts.editing.record("Place Animation Effects", faceChannelsOf(m_parts.session, face), [&] {
                placed = placeAnimationWord(m_parts.session, m_parts.store, m_parts.editing.renderer(), face, w.word,
                                            w.positions.positions, first, last);
            });
            m_host.gridChanged();
            return placed.placed;
        },
        [this](std::uint32_t cell) {
            // Moving to a word's time sets the play mark, scrolls the grid to that cell and
            // repaints.
            setPlayMarkCell(m_parts.session.document(), cell);
            m_parts.view.scrollToCell(cell);
            m_host.gridChanged();
        },
        [this](bool open) -> TalkingFace* {
            // Called with false, this only returns the existing window, possibly null.
            // Right-clicking a word therefore animates it only if the face window is already open.
            if (!m_talking && open) {
                m_talking = new TalkingFace(&m_host.mainWindow());
                m_talking->show();
            }
            if (m_talking && open)
                m_talking->raise();
            return m_talking;
        }};
    m_animation = new Animation(std::move(parts), &m_host.mainWindow());
    m_parts.view.spaceKey = [this](const GridBox& box) {
        if (!m_animation)
            return false;
        // A first row beyond the row list maps to key 0, which placeInto rejects. The row count is
        // lastRow - firstRow + 1; for example, rows 4..4 give 1, the only count placeInto accepts.
        const GuidKey row = box.firstRow < m_parts.grid.rows.size() ? m_parts.grid.rows[box.firstRow] : 0;
        return m_animation->placeInto(row, box.lastRow - box.firstRow + 1, box.firstCell, box.lastCell);
    };
    // Drops the hook when the window is destroyed so the Space key never reaches a deleted window.
    connect(m_animation, &QObject::destroyed, this, [this] { m_parts.view.spaceKey = nullptr; });
    m_animation->show();
}

void FaceMenu::regenerateLightingChannels() {
    Session& session = m_parts.session;
    // Only faces that completeFaces reports for the mouth position table are offered.
    FaceChoice choice("ReGenerate Animation Channels for a Face", completeFaces(session.tables().mouthPositions),
                      faceNames(), &m_host.mainWindow());
    if (choice.exec() != QDialog::Accepted)
        return;
    // Cancel returns silently, but OK with nothing selected explains why nothing happened.
    if (!choice.chosen()) {
        session.prompts().message(kNoSelectionMade);
        return;
    }
    const std::size_t face = *choice.chosen();
    Regenerated r;
    m_parts.editing.record("ReGenerate Lighting Channels for Face", faceChannelsOf(session, face), [&] {
        r = regenerateFace(session, m_parts.store, m_parts.editing.renderer(), face, m_parts.progress);
    });
    // The grid is refreshed even after a refusal, since the recorded step may have touched the
    // channels.
    if (!r.done)
        session.prompts().message(r.refusal);
    m_host.gridChanged();
}

} // namespace vxo
