/*
 * Reads and writes a vocal sheet file shared by several faces: "F n name" lines give face names
 * and "face <time> words" lines hold each face's rows. Loading keeps the names and only the rows
 * of the asked face; saving writes the names and that face's rows, then copies the other faces'
 * rows from the existing file, so faces are edited one at a time. Times convert between cells and
 * "m:s.t" text, and lyric text is split into upper-case words and placed as rows through
 * VocalRowWriter at one of five placements.
 */
#include "faces/VocalSheet.h"

#include "support/Files.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vxo {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    return s;
}

// The face number a line starts with (after its blanks), and the rest after it.
std::optional<std::pair<long, std::string_view>> leadingNumber(std::string_view s) {
    // from_chars also accepts a leading minus, so a negative number comes back as such; no leading
    // digit gives nullopt.
    long n = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || p == s.data())
        return std::nullopt;
    return std::pair{n, s.substr(static_cast<std::size_t>(p - s.data()))};
}

template <typename F> void forEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        f(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    }
}

bool hasLetterOrDigit(std::string_view w) {
    for (const char c : w)
        if (std::isalnum(static_cast<unsigned char>(c)))
            return true;
    return false;
}

} // namespace

std::filesystem::path vocalSheetPath(const std::filesystem::path& folder, std::string_view baseName) {
    return folder / (std::string(baseName) + std::string(kVocalsExtension));
}

std::optional<VocalSheet> loadVocalSheet(const std::filesystem::path& file, int face) {
    VocalSheet sheet;
    sheet.face = face;
    std::error_code ec;
    // A missing file gives an empty sheet for the face, while an unreadable one gives nullopt.
    if (!std::filesystem::exists(file, ec))
        return sheet;
    const auto text = readWholeFile(file);
    if (!text)
        return std::nullopt;
    forEachLine(*text, [&](std::string_view raw) {
        std::string_view line = skipBlanks(withoutLineEnd(raw));
        // Name lines are tested first, so "F 2 Lead" never reads as a row; a face number outside
        // 1..kSheetFaces leaves the line ignored.
        if (line.size() >= 2 && line[0] == 'F' && blank(line[1])) {
            const auto n = leadingNumber(skipBlanks(line.substr(2)));
            if (!n || n->first < 1 || n->first > static_cast<long>(kSheetFaces))
                return;
            std::string_view name = n->second;
            // Only one blank after the number is removed, so "F 2  Lead" keeps the name " Lead".
            if (!name.empty() && blank(name.front()))
                name.remove_prefix(1);
            sheet.names[static_cast<std::size_t>(n->first - 1)] = std::string(name);
            return;
        }
        const auto n = leadingNumber(line);
        // Rows of other faces and lines not starting with a number are skipped here, but
        // saveVocalSheet keeps the other faces' rows.
        if (!n || n->first != face)
            return;
        std::string_view rest = skipBlanks(n->second);
        if (rest.empty() || rest.front() != '<')
            return;
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos)
            return;
        VocalRow row;
        // "3 <1:02.5> HELLO  YOU" loaded for face 3 gives time "1:02.5" and words "HELLO  YOU"; a
        // row with no closing '>' is dropped.
        row.time = std::string(rest.substr(1, close - 1));
        std::string_view words = rest.substr(close + 1);
        if (!words.empty() && words.front() == ' ')
            words.remove_prefix(1);
        row.words = std::string(words);
        sheet.rows.push_back(std::move(row));
    });
    return sheet;
}

bool saveVocalSheet(const std::filesystem::path& file, const VocalSheet& sheet) {
    std::string text;
    for (std::size_t i = 0; i < kSheetFaces; ++i)
        text += "F " + std::to_string(i + 1) + " " + sheet.names[i] + "\n";
    for (const VocalRow& row : sheet.rows) {
        // A row whose words are empty or only blanks and line breaks is not saved.
        bool empty = true;
        for (const char c : row.words)
            empty = empty && (blank(c) || c == '\r' || c == '\n');
        if (empty)
            continue;
        text += std::to_string(sheet.face) + " <" + row.time + "> " + row.words + "\n";
    }
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        const auto old = readWholeFile(file);
        if (!old)
            return false; // the other faces' rows would be lost
        forEachLine(*old, [&](std::string_view raw) {
            const std::string_view line = withoutLineEnd(raw);
            const auto n = leadingNumber(skipBlanks(line));
            // Only lines starting with another face's number are copied; old name lines and this
            // face's old rows are replaced by those written above, and any other line is dropped.
            if (n && n->first != sheet.face) {
                text += line;
                text += '\n';
            }
        });
    }
    AtomicFile out(file);
    return out.open() && out.write(std::string_view(text)) && out.commit();
}

std::string vocalTimeText(std::uint32_t cell, std::uint32_t msPerCell) {
    if (cell == 0)
        return {};
    // cell times msPerCell over 100 is the time in tenths of a second, rounded half away from
    // zero: cell 25 at 250 ms is 62.5, rounded to 63, giving "6.3".
    const auto tenths = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(cell) * static_cast<double>(msPerCell) / 100.0));
    char buf[48];
    // From one minute on, minutes go before a colon: cell 300 at 250 ms is 750 tenths, giving
    // "1:15.0".
    if (tenths >= 600)
        std::snprintf(buf, sizeof buf, "%llu:%.1f", static_cast<unsigned long long>(tenths / 600),
                      static_cast<double>(tenths % 600) / 10.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(tenths) / 10.0);
    return buf;
}

std::optional<std::uint32_t> cellOfTimeText(std::string_view text, std::uint32_t msPerCell) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty() || msPerCell == 0)
        return std::nullopt;
    double minutes = 0;
    std::string_view secondsText = text;
    // Text before a colon is minutes; both parts may have decimals, and negatives or trailing
    // characters are refused.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const auto [p, ec] = std::from_chars(text.data(), text.data() + colon, minutes);
        if (ec != std::errc{} || p != text.data() + colon || minutes < 0)
            return std::nullopt;
        secondsText = text.substr(colon + 1);
    }
    double seconds = 0;
    const auto [p, ec] = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    if (ec != std::errc{} || p != secondsText.data() + secondsText.size() || seconds < 0)
        return std::nullopt;
    // "1:15" at 250 ms per cell is (60 + 15) * 1000 / 250 = 300 cells.
    const double cells = (minutes * 60.0 + seconds) * 1000.0 / msPerCell;
    // The negated test also refuses the NaN and infinity that from_chars can read, not only values
    // too large for 32 bits.
    if (!(cells < 4e9))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::llround(cells));
}

std::vector<LyricWord> lyricWords(std::string_view text) {
    std::string cleaned(text);
    for (char& c : cleaned) {
        // Letters and digits are upper-cased, apostrophes and periods kept, and everything else
        // becomes a blank that breaks words.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '\'' || c == '.')
            c = static_cast<char>(std::toupper(u));
        else
            c = ' ';
    }
    std::vector<LyricWord> words;
    std::string current;
    // A word with no letter or digit, such as a lone apostrophe, is dropped; a period with no word
    // of its own marks the previous word as ending its row.
    auto close = [&](bool period) {
        if (hasLetterOrDigit(current))
            words.push_back({current, period});
        else if (period && !words.empty())
            words.back().endsRow = true;
        current.clear();
    };
    for (const char c : cleaned) {
        if (c == ' ') {
            if (!current.empty())
                close(false);
        } else if (c == '.') {
            // A period always closes the current word, so "YOU." and "YOU ." both end the row
            // after YOU; "Hi, you. Go" gives HI, YOU ending a row, then GO.
            close(true);
        } else {
            current += c;
        }
    }
    if (!current.empty())
        close(false);
    return words;
}

std::optional<std::string_view> processRefusal(bool engineRunning, bool haveDictionary, std::optional<int> face,
                                               std::optional<VocalPlacement> where,
                                               std::optional<std::size_t> highlighted) {
    // Checks run in this order and the first unmet one is returned; nullopt means the lyrics can
    // be placed.
    if (!engineRunning)
        return std::string_view("Phonic Engine is NOT Running - I can NOT Proceed");
    if (!haveDictionary)
        return kNoDictionary;
    if (!face)
        return kSelectFace;
    if (!where)
        return kSelectWhere;
    // Placements relative to a row need a highlighted row; Top and Bottom do not.
    if ((*where == VocalPlacement::Below || *where == VocalPlacement::Above || *where == VocalPlacement::Selection) &&
        !highlighted)
        return kSelectRow;
    return std::nullopt;
}

VocalRowWriter::VocalRowWriter(std::vector<VocalRow>& rows, VocalPlacement where,
                               std::optional<std::size_t> highlighted)
    : m_rows(rows) {
    // With no highlighted row 0 is used; with three rows and row 1 highlighted, Below starts at 2,
    // Above at 1, and Selection replaces row 1.
    const std::size_t h = highlighted.value_or(0);
    switch (where) {
    case VocalPlacement::Bottom: m_position = rows.size(); break;
    case VocalPlacement::Top: m_position = 0; break;
    case VocalPlacement::Below: m_position = std::min(h + 1, rows.size()); break;
    // A highlighted row past the end puts Above at the top, while Below and Selection fall to the
    // end, Selection then only inserting.
    case VocalPlacement::Above: m_position = h >= rows.size() ? 0 : h; break;
    case VocalPlacement::Selection:
        m_position = std::min(h, rows.size());
        m_replaceFirst = h < rows.size();
        break;
    }
}

void VocalRowWriter::add(const LyricWord& word) {
    m_pending += word.word;
    // Each word is followed by two blanks, so a row's text ends with them.
    m_pending += "  ";
    ++m_words;
    // A row is closed at kWordsPerRow words or at a word that ended a sentence.
    if (m_words >= kWordsPerRow || word.endsRow)
        write();
}

void VocalRowWriter::flush() {
    if (m_words > 0)
        write();
}

void VocalRowWriter::write() {
    VocalRow row{{}, m_pending};
    // Only the first row in Selection replaces the highlighted row; later rows are inserted after
    // it, and the position moves on so rows keep the lyrics' order.
    if (m_replaceFirst) {
        m_rows[m_position] = std::move(row);
        m_replaceFirst = false;
    } else {
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(m_position), std::move(row));
    }
    ++m_position;
    ++m_written;
    m_pending.clear();
    m_words = 0;
}

std::size_t placeLyrics(std::vector<VocalRow>& rows, std::string_view text, VocalPlacement where,
                        std::optional<std::size_t> highlighted) {
    VocalRowWriter writer(rows, where, highlighted);
    for (const LyricWord& w : lyricWords(text))
        writer.add(w);
    writer.flush();
    // The count of rows written, a replaced row included.
    return writer.rowsWritten();
}

} // namespace vxo
