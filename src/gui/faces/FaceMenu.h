#pragma once

#include "MenuHost.h"
#include "faces/CmuDictionary.h"
#include "faces/PronunciationDictionary.h"
#include "model/FaceTables.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace vxo {

class Animation;
class ProcessVocals;
class TalkingFace;

// The Animation menu: the vocal sheet, the faces' mouth tables and channels, the placing of
// word and mouth effects (the Space key in the grid) and the regeneration of light channels.
class FaceMenu final : public QObject {
    Q_OBJECT
public:
    FaceMenu(MenuHost& host, const MenuParts& parts);
    ~FaceMenu() override;

    void createVocalSheet();
    void assignMouthPositions();
    void assignChannels();
    void placeAnimationEffects();
    void regenerateLightingChannels();

    ProcessVocals* vocals() const;
    Animation* animation() const;
    TalkingFace* talkingFace() const;
    // Loads the dictionary the first time (asking as the dialog does); null without one.
    PronunciationDictionary* dictionary();
    // Opens the animation window on a face directly (after the face choice).
    void openAnimation(std::size_t face);

private:
    bool sequenceOpen() const;
    std::array<std::string, kFaces> faceNames() const;
    std::uint32_t positionCell() const;
    bool saveDictionary();

    MenuHost& m_host;
    MenuParts m_parts;
    std::optional<PronunciationDictionary> m_dictionary;
    std::filesystem::path m_dictionaryFile;
    bool m_dictionaryTried = false;
    CmuDictionary m_cmu;
    bool m_cmuTried = false;
    QPointer<ProcessVocals> m_vocals;
    QPointer<Animation> m_animation;
    QPointer<TalkingFace> m_talking;
};

} // namespace vxo
