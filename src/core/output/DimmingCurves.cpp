/*
 * Reads and writes two dimming curve formats. The first is an XML file of sequence-to-controller
 * value pairs, which becomes a 256-entry lookup table when its points are laid over the identity.
 * The second is a small text file naming one such file for each of red, green and blue, with a
 * linear flag. Readers skip malformed entries rather than failing, and writers save through
 * AtomicFile, returning the message to show on failure.
 */
#include "output/DimmingCurves.h"

#include "kit/XmlReader.h"
#include "support/Files.h"

#include <charconv>

namespace vxo {

namespace {

// Accepts only digits that fill the whole view: empty text, a sign, trailing text or a value past
// unsigned gives nullopt, and "042" gives 42.
std::optional<unsigned> decimal(std::string_view s) {
    unsigned v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// pattern must contain "%d"; only its first occurrence is replaced, so error 3 ends kCurveXmlError
// with "Error 3".
std::string withNumber(std::string_view pattern, int n) {
    std::string out(pattern);
    out.replace(out.find("%d"), 2, std::to_string(n));
    return out;
}

// Trims spaces and tabs only; other whitespace stays.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

CurveTable identityCurve() {
    CurveTable t;
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<std::uint8_t>(i);
    return t;
}

std::expected<CurveRead, std::string> readCurveFile(const std::filesystem::path& file) {
    XmlReader xml;
    if (const int err = xml.parseFile(file); err != 0)
        return std::unexpected(withNumber(kCurveXmlError, err));
    static constexpr std::string_view kData = "/VXO_DimmingData/DimmingData";
    if (!xml.select(kData))
        return std::unexpected(std::string(kNotACurveFile));
    const std::size_t count = xml.childCount();
    CurveRead out;
    // Children are visited by position from 1 to count, and a child without text counts as skipped
    // instead of ending the read.
    for (std::size_t i = 1; i <= count; ++i) {
        const auto text = xml.textAt(indexedPath(kData, "Sequence-Controller", i));
        if (!text) {
            ++out.skipped;
            continue;
        }
        const std::string_view t = trimBlanks(skipXmlBlanks(*text));
        const std::size_t dash = t.find('-');
        // Both halves of "12 - 200" are trimmed, giving 12 and 200; text with no dash yields no
        // numbers and is skipped.
        const auto s = dash == std::string_view::npos ? std::nullopt : decimal(trimBlanks(t.substr(0, dash)));
        const auto c = dash == std::string_view::npos ? std::nullopt : decimal(trimBlanks(t.substr(dash + 1)));
        // A number past a byte would light a different level than the one drawn: skipped.
        if (!s || !c || *s > 255 || *c > 255) {
            ++out.skipped;
            continue;
        }
        out.points.push_back({static_cast<std::uint8_t>(*s), static_cast<std::uint8_t>(*c)});
    }
    return out;
}

std::expected<void, std::string> writeCurveFile(const std::filesystem::path& file,
                                                const std::array<std::optional<std::uint8_t>, 256>& points) {
    std::string text = "<VXO_DimmingData>\n<DimmingData>\n";
    // Sequence values are written in ascending order, and only those that hold a point.
    for (std::size_t s = 0; s < points.size(); ++s)
        if (points[s])
            text += "<Sequence-Controller>" + std::to_string(s) + "-" + std::to_string(*points[s]) +
                    "</Sequence-Controller>\n";
    text += "</DimmingData>\n</VXO_DimmingData>\n";
    // Open failure and write or commit failure get different messages.
    AtomicFile out(file);
    if (!out.open())
        return std::unexpected(std::string(kCurveCreateError));
    if (!out.write(text) || !out.commit())
        return std::unexpected(std::string(kCurveWriteError));
    return {};
}

CurveTable tableOf(const CurveRead& read) {
    CurveTable t = identityCurve();
    // Points are applied in file order, so of two points for one sequence value the later wins;
    // values without a point map to themselves.
    for (const CurvePoint& p : read.points)
        t[p.sequence] = p.controller;
    return t;
}

std::string rgbCurveText(const RgbCurve& curve, const std::filesystem::path& dataFolder) {
    static constexpr char kLetters[] = {'R', 'G', 'B'};
    std::string text = "RGBDC\n";
    for (std::size_t i = 0; i < 3; ++i) {
        // The name is joined with a forward slash, giving lines such as "R 1
        // <folder>/DimmingCurves/red.vxoDC".
        const std::string path = (dataFolder / "DimmingCurves").string() + "/" + curve.names[i];
        text += kLetters[i];
        text += curve.linear[i] ? " 1 " : " 0 ";
        text += path + "\n";
    }
    return text;
}

std::expected<RgbCurve, std::string> parseRgbCurve(std::string_view text) {
    // Returns the next line, cut at its first carriage return, and consumes it with its newline;
    // the last line needs no newline.
    auto nextLine = [&text]() {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t cut = line.find_first_of("\r\n");
        return line.substr(0, cut);
    };
    if (text.empty())
        return std::unexpected(std::string(kRgbLineError));
    // The header line must be exactly RGBDC, because blanks around it are not trimmed.
    if (nextLine() != "RGBDC")
        return std::unexpected(std::string(kRgbTokenError));
    RgbCurve out;
    while (!text.empty()) {
        std::string_view line = trimBlanks(nextLine());
        const std::size_t firstEnd = line.find_first_of(" \t");
        // Blank lines and lines of a single word are ignored.
        if (line.empty() || firstEnd == std::string_view::npos)
            continue;
        const char letter = line.front();
        // Only the first character picks the colour, lines starting with any other letter are
        // ignored, and a colour given twice keeps its later line.
        const std::size_t colour = letter == 'R' ? 0 : letter == 'G' ? 1 : letter == 'B' ? 2 : 3;
        if (colour == 3)
            continue;
        line = trimBlanks(line.substr(firstEnd));
        const std::size_t secondEnd = line.find_first_of(" \t");
        const std::string_view linearText = line.substr(0, secondEnd);
        const std::string_view path =
            secondEnd == std::string_view::npos ? std::string_view{} : trimBlanks(line.substr(secondEnd));
        const auto linear = decimal(linearText);
        // Only a number equal to 0 marks a colour as not linear; a missing or unreadable number
        // counts as linear.
        out.linear[colour] = !linear || *linear != 0;
        const std::size_t slash = path.find_last_of("/\\");
        // Only the last component is kept, so C:\curves\red.vxoDC and /x/red.vxoDC both give
        // red.vxoDC; a line with no path leaves an empty name.
        out.names[colour] = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    return out;
}

std::expected<RgbCurve, std::string> readRgbCurveFile(const std::filesystem::path& file) {
    const auto text = readWholeFile(file);
    if (!text)
        return std::unexpected(std::string(kRgbOpenError));
    return parseRgbCurve(*text);
}

std::expected<void, std::string> writeRgbCurveFile(const std::filesystem::path& file, const RgbCurve& curve,
                                                   const std::filesystem::path& dataFolder) {
    AtomicFile out(file);
    // Open, write and commit failures all give the same message.
    if (!out.open() || !out.write(rgbCurveText(curve, dataFolder)) || !out.commit())
        return std::unexpected(std::string(kRgbSaveError));
    return {};
}

} // namespace vxo
