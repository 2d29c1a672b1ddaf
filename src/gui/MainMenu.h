#pragma once

#include <string_view>
#include <vector>

namespace vxo {

// Every command of the main menu, and the few bound to keys only: features bind their commands
// by these, so a command that names no entry does not build.
enum class MenuId : int {
    None = -1, // a separator
    OpenSequence,
    OpenSequenceAndRebuild,
    SaveExistingSequence,
    UpdateCheck,
    ImportVixenFile,
    ImportLorSequence,
    ManageSavedFiles,
    TestOutputArrays,
    OpenSequenceWithItsEffects,
    SaveAs,
    RemoveDeletedEffects,
    AddSong,
    NoAudio,
    PlayFullSpeed,
    Play34Speed,
    Play12Speed,
    Play14Speed,
    ApplyFilter,
    RemoveFilter,
    ShortenAudio,
    LengthenAudio,
    ShowStickyChannels,
    Resolution25ms,
    Resolution50ms,
    Resolution100ms,
    VeryFine,
    FineGrid,
    MediumGrid,
    NormalGrid,
    ManageRawChannels,
    AssignDisplayGroup,
    ChooseDisplayGroup,
    ManageSegmentChannels,
    ManagePixelplaneChannels,
    CopyPasteWholeChannels,
    RemoveAllEffectsFromAChannel,
    SelectABeatTrackChannel,
    AutoConvertChannelsToRgb,
    AdjustGrayScale,
    ManageMasterLightingChannels,
    ManageStickyChannels,
    DropPixelPlaneEffectOntoRgbChannels,
    MakePixelPlaneEffectFromRgbChannels,
    RampUp,
    RampDown,
    Level,
    MinimumMaximumLevel,
    CrosshairsOnOff,
    FastDeleteCaution,
    AddACustomEffectGroup,
    ModifyCustomEffectGroup,
    URampup,
    DRampdn,
    LLevel,
    CtrlVPaste,
    CtrlCCopy,
    CCustomSelect,
    ZCustomDialog,
    CtrlRCustomLastCommand,
    CtrlZUndo,
    CtrlYRedo,
    CtrlHMirrorHorizontal,
    CtrlMMirrorVertical,
    OApplyOverControl,
    CtrlSSave,
    F1Or1OrMPlay,
    F3Or2OrPause,
    F5Or3OrStop,
    F7Or4OrPlayFromMark,
    CtrlKeyPlacesBeatMarks,
    SpaceBarPlacesVocals,
    ShiftLeftMouseToResize,
    CtrlLeftMouseFirstCellToSelect,
    TToggleCursorToCrosshair,
    ViewLibrary,
    MakeNewLibrary,
    AddToLibrary,
    InsertFromLibrary,
    LoadChannelLayout,
    DimmingCurves,
    RgbDimmingCurve,
    PenSize3,
    PenSize4,
    PenSize5,
    PenSize6,
    PenSize7,
    PenSize8,
    PenSize9,
    PenSize10,
    PenSize11,
    PenSize12,
    DeleteKeyRemovesPreview,
    SetupComPorts,
    SelectSpecificNicCard,
    ManageUniverses,
    CreateAPlayList,
    ModifyExistingPlayList,
    PlaySpecificPlayList,
    CreateModifyShowSchedule,
    PlayShowSchedule,
    PlayShowScheduleWithActiveDebug,
    TestRs485,
    ManualLightTest,
    LightsAtStop,
    TestVxoPlayer,
    VideoPlayerTrigger,
    CalibrateOutputTiming,
    OutputTimingView,
    EditPreview,
    ReturnToSequenceFromEditPreview,
    ManagePreviewImageFiles,
    VectorSingleChannel,
    VectorMultipleChannels,
    AdjustPreviewBlackness,
    FixVectorAlignmentWithImage,
    EditNewPreview,
    CreateVocalSheet,
    AssignMouthPositionsToFace,
    AssignChannelsToMouthPositions,
    PlaceAnimationEffects,
    RegenerateFaceChannels,
    AboutVxo,
    NewSequence,
    Undo,
    Redo,
    Count
};

// The main menu as the user sees it. Entries whose command has not been built yet stay
// disabled; an entry never pretends to work.
struct MenuEntry {
    MenuId id;
    std::string_view text; // empty = separator
};

struct MenuSpec {
    std::string_view title;
    std::vector<MenuEntry> entries;
};

const std::vector<MenuSpec>& mainMenuSpec();
// Commands with an action but no menu entry (keys and buttons reach them).
const std::vector<MenuEntry>& hiddenCommands();

} // namespace vxo
