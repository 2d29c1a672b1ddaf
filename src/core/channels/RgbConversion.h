#pragma once

#include "model/GuidKey.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Progress;
class Renderer;
struct RawChan;

inline constexpr std::string_view kRgbConversionTitle = "Automated three channel to RGB Conversion";
inline constexpr std::string_view kRgbProfileFilter = "VXO RGB Conversion Profile (*.vxoRGBP)";
inline constexpr std::string_view kRgbClickHint = "Left Mouse Click to Add\r\nRight Mouse Click to Remove";
inline constexpr std::string_view kCellHasChannel =
    "This Cell already has a Channel Identified - Request denied";
inline constexpr std::string_view kExistingProfileQuestion =
    "You Have Chosen an Existing RGB Profile\r\n\r\nDo you wish to ADD these new Channels to the Ones SAVED "
    "Previously?\r\n\r\nYES = Append to existing Profile\r\n\r\nNO = Delete Previous Profile and Replace "
    "with "
    "This One";
inline constexpr std::string_view kProfileSaveFailed = "Save operation Failed to Open File";
inline constexpr std::string_view kProfileOpenFailed = "File Open operation Failed";
inline constexpr std::string_view kMustShutDownForRgb =
    "We Must Shut Down to Properly Utilize the Newly Created RGB Channels";
inline constexpr std::string_view kConvertedAwayName = "Channel Deleted - Redo Group";

// Merges three single-colour channels into one RGB channel. The red channel's effects are
// replaced by Level effects carrying the colours the three gave together; it becomes RGB and
// takes the new name, and the green and blue channels are retired. False (nothing changed)
// when any of them is a pixel plane.
bool convertToRgb(Session& session, EffectStore& store, Renderer& renderer, RawChan& red, RawChan& green,
                  RawChan& blue, std::string_view newName);

// "Automated three channel to RGB Conversion": the channel list, the RED / GREEN / BLUE / RGB
// rows and the profile files.
class RgbConversionModel {
public:
    enum Column { Red = 0, Green = 1, Blue = 2 };

    struct Candidate {
        std::string name;
        GuidKey key = 0;
        bool used = false; // placed in a row: greyed
    };
    struct Row {
        std::array<std::string, 3> channels; // red, green, blue names
        // The channels behind the names (0 = by name): names repeat after imports, and the
        // channel converted must be the one the user placed.
        std::array<GuidKey, 3> keys{};
        std::string rgbName;
        bool empty() const {
            return channels[0].empty() && channels[1].empty() && channels[2].empty() && rgbName.empty();
        }
        bool complete() const {
            return !channels[0].empty() && !channels[1].empty() && !channels[2].empty() && !rgbName.empty();
        }
    };

    explicit RgbConversionModel(Session& session);

    const std::vector<Candidate>& candidates() const { return m_candidates; }
    const std::vector<Row>& rows() const { return m_rows; }
    std::optional<std::size_t> picked() const { return m_picked; }

    // Left click on a channel name: picks it unless it is already placed.
    void pickChannel(std::size_t index);
    // Left click on a colour cell: places the picked channel; a taken cell is refused.
    void placeInCell(std::size_t row, Column column);
    // Right click on a colour cell: takes its channel back.
    void removeFromCell(std::size_t row, Column column);
    void setRgbName(std::size_t row, std::string name);

    // "Save Conversion Profile" to the chosen file (asks before adding to an existing one).
    bool saveProfile(const std::filesystem::path& file);
    // "Load Conversion Profile": fills empty rows from the file.
    bool loadProfile(const std::filesystem::path& file);
    // OK: converts every complete row; the number converted.
    int convert(EffectStore& store, Progress& progress);

private:
    // The first candidate with the name not yet placed, else the first with the name.
    Candidate* candidateNamed(std::string_view name);
    Candidate* candidateKeyed(GuidKey key);
    std::size_t emptyRow();

    Session& m_session;
    std::vector<Candidate> m_candidates;
    std::vector<Row> m_rows;
    std::optional<std::size_t> m_picked;
};

// Who may be converted: an active channel that is not RGB, not a pixel plane and not a
// control channel.
bool convertible(const RawChan& c);

} // namespace vxo
