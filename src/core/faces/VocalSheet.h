#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kVocalsExtension = ".VXOvocals";
inline constexpr std::string_view kVocalsSaveFailed = "Failed to Save Vocal's File";
inline constexpr std::string_view kVocalsOpenFailed = "Unable to Open Vocals File";
inline constexpr std::string_view kNoDictionary = "Dictionary Missing - I can NOT Comply with Request";
inline constexpr std::string_view kSelectFace = "Please Select Face to Assign Vocals to";
inline constexpr std::string_view kSelectWhere = "Please Select WHERE to Place vocals in Source";
inline constexpr std::string_view kSelectRow = "Please Select Associated Vocals Grid Row";
inline constexpr std::string_view kDeleteVocalRowQuestion = "Are you sure you want to Delete the Highlighted Vocal's Row?";
inline constexpr std::size_t kSheetFaces = 20;
inline constexpr std::size_t kWordsPerRow = 5;

struct VocalRow {
    std::string time;  // "1:02.5", "12.0" or empty
    std::string words; // each word followed by two blanks
    bool operator==(const VocalRow&) const = default;
};

// A vocal sheet as one face sees it: all 20 names and that face's rows (faces 1..20).
struct VocalSheet {
    std::array<std::string, kSheetFaces> names{};
    int face = 1;
    std::vector<VocalRow> rows;
};

// The sheet's file: the sequence's base name with ".VXOvocals" in its folder.
std::filesystem::path vocalSheetPath(const std::filesystem::path& folder, std::string_view baseName);

// Reads the names and the rows of one face; a missing file gives an empty sheet, an
// unreadable one nullopt.
std::optional<VocalSheet> loadVocalSheet(const std::filesystem::path& file, int face);
// Writes the 20 names, the face's rows (rows without words left out), then the other faces'
// lines of the old file unchanged, through a temporary file renamed over the old one.
bool saveVocalSheet(const std::filesystem::path& file, const VocalSheet& sheet);

// A sequence position as the sheet writes it: "%d:%.1f" from one minute on, "%.1f" below,
// empty at cell 0. Rounded to a tenth before minutes and seconds are split.
std::string vocalTimeText(std::uint32_t cell, std::uint32_t msPerCell);
// A time text back to a cell ("m:s.s" or "s.s"); nullopt when it is not a time.
std::optional<std::uint32_t> cellOfTimeText(std::string_view text, std::uint32_t msPerCell);

// One word of pasted lyrics; `endsRow` when a period closed it.
struct LyricWord {
    std::string word;
    bool endsRow = false;
};
// Upper-cases the lyrics, turns everything but letters, digits, apostrophes and periods into
// blanks and splits them into words. Pieces without a letter or digit are not words (a
// period among them still ends the row).
std::vector<LyricWord> lyricWords(std::string_view text);

enum class VocalPlacement { Bottom, Top, Below, Above, Selection };
inline constexpr std::array<std::string_view, 5> kPlacementNames = {"Bottom", "Top", "Below", "Above", "Selection"};

// The first refusal of "Process Text", if any.
std::optional<std::string_view> processRefusal(bool engineRunning, bool haveDictionary, std::optional<int> face,
                                               std::optional<VocalPlacement> where,
                                               std::optional<std::size_t> highlighted);

// Puts processed words into rows of the sheet as "Process Text" does: a row is written after
// its fifth word, after a word that ended in a period, on stop and at the end.
class VocalRowWriter {
public:
    VocalRowWriter(std::vector<VocalRow>& rows, VocalPlacement where, std::optional<std::size_t> highlighted);
    void add(const LyricWord& word);
    // Writes the row begun, if any.
    void flush();
    std::size_t rowsWritten() const { return m_written; }

private:
    void write();

    std::vector<VocalRow>& m_rows;
    std::size_t m_position = 0;
    bool m_replaceFirst = false;
    std::string m_pending;
    std::size_t m_words = 0;
    std::size_t m_written = 0;
};

// Processes lyrics straight into rows (every word kept): the rows it made.
std::size_t placeLyrics(std::vector<VocalRow>& rows, std::string_view text, VocalPlacement where,
                        std::optional<std::size_t> highlighted);

} // namespace vxo
