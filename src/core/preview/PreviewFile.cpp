/*
 * Saves and loads a light layout as XML. PreviewWriter turns a PreviewDocument into nested tags:
 * the document data first, then each object by its kind. savePreview runs the writer through
 * writePreviewFile after copying any existing file to a ".old" name. loadPreview checks the root,
 * the version and the object list, reads the document settings with defaults and ranges, then
 * hands each object to PreviewReader, whose number helpers clamp or zero bad values. A failed
 * object reports one message, keeps the objects already read, ends the loop and marks the document
 * loaded in part, which savePreview then asks about.
 */
#include "preview/PreviewFile.h"

#include "kit/XmlReader.h"
#include "kit/XmlWriter.h"
#include "preview/LightPlacement.h"
#include "support/DateTime.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <system_error>

namespace vxo {

namespace {

// ---- writing ----

class PreviewWriter {
public:
    // Holds only a reference, so the XmlWriter must outlive this object; each call appends its
    // tags to the writer in call order.
    explicit PreviewWriter(XmlWriter& w) : m_w(w) {}

    // Negative values are written with a minus sign; signedPosition on the reading side also
    // accepts the 32-bit unsigned form that older files used.
    void signedNumber(std::string_view tag, std::int64_t v) { m_w.text(tag, std::to_string(v)); }

    void univChan(const ChannelAssignment& c) {
        m_w.startTag("UnivChan");
        m_w.number("Univ", c.universe);
        m_w.number("StartChan", c.startChannel);
        // Only pairs present in both merge lists are written, so both lists come out the same
        // length. ChannelMerge is capped at 255, and the reader takes at most that many entries
        // from each list.
        const std::size_t merges = std::min(c.mergedUniverses.size(), c.mergedChannels.size());
        m_w.number("ChannelMerge", static_cast<std::uint32_t>(std::min<std::size_t>(merges, 255)));
        m_w.text("UnivMerge", list(c.mergedUniverses, merges));
        m_w.text("ChanMerge", list(c.mergedChannels, merges));
        m_w.endTag("UnivChan");
    }

    // Each corner is wrapped in a PointObject element inside the named tag; the triangle reader
    // also accepts the values placed directly under the named tag.
    void point(std::string_view tag, const LightPosition& p) {
        m_w.startTag(tag);
        m_w.startTag("PointObject");
        signedNumber("X", p.x);
        signedNumber("Y", p.y);
        m_w.number("Seg", p.segment);
        m_w.number("Pix", p.step);
        m_w.endTag("PointObject");
        m_w.endTag(tag);
    }

    void line(const LineRecord& l) {
        m_w.startTag("LineObject");
        m_w.number("NumberScreenPixels", l.totalLength);
        m_w.number("NumCommon", l.joints);
        m_w.number("PixelsOrSingle", static_cast<std::uint32_t>(l.kind));
        m_w.number("NumPixels", l.pixelCount);
        m_w.number("MultipleCombinedChannels", l.multipleChannelsMakeColour);
        m_w.number("h_NumMultipleChan", l.channelsPerLight);
        // NumSegs and NumLights are written, but the reader counts the Segment and Light elements
        // itself and does not use these values.
        m_w.number("NumSegs", static_cast<std::uint32_t>(l.segments.size()));
        m_w.number("NumLights", static_cast<std::uint32_t>(l.lights.size()));
        univChan(l.channels);
        // The geometry, so a reloaded layout is drawn where it was.
        m_w.startTag("Segments");
        for (const LineSegment& s : l.segments) {
            m_w.startTag("Segment");
            signedNumber("X1", s.start.x);
            signedNumber("Y1", s.start.y);
            signedNumber("X2", s.end.x);
            signedNumber("Y2", s.end.y);
            // Joined is written as 0 or 1; the reader treats any nonzero value as joined.
            m_w.number("Joined", s.joined ? 1 : 0);
            m_w.number("Length", s.length);
            m_w.number("NumLights", s.lights);
            m_w.endTag("Segment");
        }
        m_w.endTag("Segments");
        m_w.startTag("LightPositions");
        for (const LightPosition& p : l.lights) {
            m_w.startTag("Light");
            signedNumber("X", p.x);
            signedNumber("Y", p.y);
            m_w.number("Seg", p.segment);
            m_w.number("Pix", p.step);
            m_w.endTag("Light");
        }
        m_w.endTag("LightPositions");
        m_w.endTag("LineObject");
    }

    void object(const PreviewObject& o) {
        m_w.startTag("Object");
        // The name passes through blankXmlSpecials before it is written; the reader takes the Name
        // text as it stands.
        m_w.text("Name", blankXmlSpecials(o.name));
        m_w.number("Xloc", o.originX);
        m_w.number("Yloc", o.originY);
        // The type number is the variant's index, so the alternatives of PreviewObject::data must
        // stay in the order of PreviewObjectKind and of loadPreview's cases 0 to 3.
        m_w.number("h_ObjectType", static_cast<std::uint32_t>(o.kind()));
        if (const auto* l = std::get_if<LineRecord>(&o.data)) {
            line(*l);
        } else if (const auto* t = std::get_if<TriangleRecord>(&o.data)) {
            m_w.startTag("TriangleObject");
            point("PA1", t->corners[0]);
            point("PA2", t->corners[1]);
            point("PA3", t->corners[2]);
            univChan(t->channels);
            m_w.endTag("TriangleObject");
        } else if (const auto* c = std::get_if<CustomRecord>(&o.data)) {
            m_w.startTag("CustomObject");
            m_w.number("XSizeBox", c->columns);
            m_w.number("YSizeBox", c->rows);
            m_w.startTag("UC");
            // Only cells holding a light are written, each with its index as Pos (row * columns +
            // column). For example, in a 4-column box the cell at row 2, column 1 is Pos 9. The
            // reader starts every cell at 0, so empty cells need no element.
            for (std::size_t i = 0; i < c->cells.size(); ++i) {
                if (c->cells[i] == 0)
                    continue;
                m_w.startTag("UCdata");
                m_w.number("Pos", static_cast<std::uint32_t>(i));
                // When the channel list is shorter than the cell list, the cell gets a default
                // assignment: universe 0, start channel 0 and no merges.
                univChan(i < c->channels.size() ? c->channels[i] : ChannelAssignment{});
                m_w.endTag("UCdata");
            }
            m_w.endTag("UC");
            m_w.endTag("CustomObject");
        } else if (const auto* tr = std::get_if<TreeRecord>(&o.data)) {
            m_w.startTag("TreeObject");
            m_w.number("XSizeBox", tr->width);
            m_w.number("YSizeBox", tr->height);
            // The reader rejects the tree unless this count is nonzero and equals the number of
            // LineObject elements under LA.
            m_w.number("NumDisplayLines", static_cast<std::uint32_t>(tr->strings.size()));
            m_w.startTag("LA");
            for (const LineRecord& s : tr->strings)
                line(s);
            m_w.endTag("LA");
            m_w.endTag("TreeObject");
        }
        m_w.endTag("Object");
    }

    void document(const PreviewDocument& d) {
        m_w.startTag("VXOdataPreview");
        // The version is always written as 1; loadPreview only checks that the Version element
        // exists.
        m_w.number("Version", 1);
        m_w.startTag("DocData");
        m_w.text("h_BackGroundBitMap", blankXmlSpecials(d.background));
        m_w.number("h_Width", d.width);
        m_w.number("h_Height", d.height);
        m_w.number("h_FileLocked", d.locked ? 1 : 0);
        signedNumber("h_Brightness", d.brightness);
        m_w.number("h_LightSize", d.lightSize);
        m_w.endTag("DocData");
        m_w.startTag("MainObjects");
        for (const PreviewObject& o : d.objects)
            object(o);
        m_w.endTag("MainObjects");
        m_w.endTag("VXOdataPreview");
    }

private:
    // Writes the first n values, each followed by a blank: {3, 7} with n 2 gives "3 7 ". With n 0
    // a single blank is written; numberList finds no number in it and returns an empty list,
    // because the count is then 0.
    static std::string list(const std::vector<std::uint16_t>& v, std::size_t n) {
        if (n == 0)
            return " ";
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += std::to_string(v[i]) + " ";
        return s;
    }

    XmlWriter& m_w;
};

// ---- reading ----

// A whole number at the start of the text (after blanks); nullopt when there is none.
std::optional<std::int64_t> leadingNumber(std::string_view s) {
    // Skips leading blanks, then reads digits with an optional minus sign up to the first other
    // character. " 12abc" gives 12. "abc" and "+5" give nullopt, and so does a value beyond the
    // 64-bit range, through the range error.
    s = skipXmlBlanks(s);
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p == s.data())
        return std::nullopt;
    return v;
}

// A relative position: older files wrote negative values as 32-bit unsigned numbers.
std::int32_t signedPosition(std::int64_t v) {
    // Values from 2^31 to 2^32 - 1 are read as their 32-bit two's complement: 4294967295 becomes
    // -1 and 4294967196 becomes -100. Anything still outside the int32_t range, such as 5000000000
    // or -3000000000, becomes 0.
    if (v > std::numeric_limits<std::int32_t>::max() && v <= std::numeric_limits<std::uint32_t>::max())
        v -= std::int64_t{1} << 32;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(v);
}

std::uint32_t unsignedValue(std::int64_t v) {
    // Negative values become 0, and values above 4294967295 become 4294967295.
    if (v < 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Reads up to count unsigned numbers separated by blanks. It stops at the first text that is not
// such a number, for example a minus sign or a letter, and then pads with zeros to exactly count
// entries: "5 x 7" with count 3 gives {5, 0, 0}.
std::vector<std::uint16_t> numberList(std::string_view s, std::size_t count) {
    std::vector<std::uint16_t> out;
    while (out.size() < count) {
        s = skipXmlBlanks(s);
        std::uint32_t v = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p == s.data())
            break;
        // The cast keeps the low 16 bits, so 70000 is stored as 4464. A value above the 32-bit
        // range ends the list through the range error.
        out.push_back(static_cast<std::uint16_t>(v));
        s.remove_prefix(static_cast<std::size_t>(p - s.data()));
    }
    out.resize(count, 0);
    return out;
}

class PreviewReader {
public:
    PreviewReader(XmlReader& xml, UserPrompts& prompts) : m_xml(xml), m_prompts(prompts) {}

    // Returns nullopt both when the element is missing and when its text does not start with a
    // number.
    std::optional<std::int64_t> number(const std::string& path) {
        const auto t = m_xml.textAt(path);
        return t ? leadingNumber(*t) : std::nullopt;
    }
    // The fallback applies only to a missing or non-numeric value; a present negative number gives
    // 0, not the fallback.
    std::uint32_t unsignedAt(const std::string& path, std::uint32_t fallback = 0) {
        const auto n = number(path);
        return n ? unsignedValue(*n) : fallback;
    }
    std::int32_t signedAt(const std::string& path) {
        const auto n = number(path);
        return n ? signedPosition(*n) : 0;
    }
    bool exists(const std::string& path) { return m_xml.select(path); }

    // Fails with the message and nothing read.
    template <typename T> std::optional<T> fail(std::string_view message) {
        // The message is shown here, so callers that get nullopt from a nested read return nullopt
        // without adding a message of their own; each failed object reports once.
        m_prompts.message(message);
        return std::nullopt;
    }

    std::optional<ChannelAssignment> univChan(const std::string& base) {
        const std::string p = base + "/UnivChan";
        // A line, triangle or custom cell without a UnivChan element fails as a whole.
        if (!exists(p))
            return fail<ChannelAssignment>(kPreviewBadUnivChan);
        ChannelAssignment c;
        // Universe and start channel keep only their low 16 bits, so 65537 is read as 1.
        c.universe = static_cast<std::uint16_t>(unsignedAt(p + "/Univ"));
        c.startChannel = static_cast<std::uint16_t>(unsignedAt(p + "/StartChan"));
        // Missing merge lists are read as empty text and filled with zeros up to the ChannelMerge
        // count.
        const std::size_t merges = std::min<std::uint32_t>(unsignedAt(p + "/ChannelMerge"), 255);
        c.mergedUniverses = numberList(m_xml.textAt(p + "/UnivMerge").value_or(""), merges);
        c.mergedChannels = numberList(m_xml.textAt(p + "/ChanMerge").value_or(""), merges);
        return c;
    }

    // A line record at path; its geometry when the file has it (an old file's line has none).
    std::optional<LineRecord> line(const std::string& p) {
        if (!exists(p))
            return fail<LineRecord>(kPreviewBadLine);
        LineRecord l;
        l.totalLength = unsignedAt(p + "/NumberScreenPixels");
        l.joints = unsignedAt(p + "/NumCommon");
        // Only a stored 1 selects a normal string; 0, a missing value or any other number means
        // pixels.
        l.kind = unsignedAt(p + "/PixelsOrSingle") == 1 ? StringKind::Normal : StringKind::Pixels;
        l.pixelCount = unsignedAt(p + "/NumPixels");
        l.multipleChannelsMakeColour =
            static_cast<std::uint16_t>(unsignedAt(p + "/MultipleCombinedChannels"));
        // A missing channels-per-light value defaults to 1; the other missing counts default to 0.
        l.channelsPerLight = static_cast<std::uint16_t>(unsignedAt(p + "/h_NumMultipleChan", 1));
        auto uc = univChan(p);
        if (!uc)
            return std::nullopt;
        l.channels = std::move(*uc);
        // Segments are numbered from 1 and read until the first index with no element, so a gap
        // ends the list. A file with no Segments element gives an empty list, which tree() uses to
        // pick the strings it must rebuild.
        for (std::size_t i = 1;; ++i) {
            const std::string s = indexedPath(p + "/Segments", "Segment", i);
            if (!exists(s))
                break;
            LineSegment seg;
            seg.start = {signedAt(s + "/X1"), signedAt(s + "/Y1")};
            seg.end = {signedAt(s + "/X2"), signedAt(s + "/Y2")};
            seg.joined = unsignedAt(s + "/Joined") != 0;
            seg.length = unsignedAt(s + "/Length");
            seg.lights = unsignedAt(s + "/NumLights");
            l.segments.push_back(seg);
        }
        // Light positions are read the same way. Their number is not checked against the segments'
        // light shares.
        for (std::size_t i = 1;; ++i) {
            const std::string s = indexedPath(p + "/LightPositions", "Light", i);
            if (!exists(s))
                break;
            l.lights.push_back(
                {signedAt(s + "/X"), signedAt(s + "/Y"), unsignedAt(s + "/Seg"), unsignedAt(s + "/Pix")});
        }
        return l;
    }

    std::optional<TriangleRecord> triangle(const std::string& base) {
        const std::string p = base + "/TriangleObject";
        if (!exists(p))
            return fail<TriangleRecord>(kPreviewBadTriangle);
        TriangleRecord t;
        for (int i = 0; i < 3; ++i) {
            std::string pa = p + "/PA" + std::to_string(i + 1);
            // Each of PA1, PA2 and PA3 must exist; the first one missing fails the triangle with
            // the point message, and missing coordinates inside a point read as 0.
            if (!exists(pa))
                return fail<TriangleRecord>(kPreviewBadPoint);
            if (exists(pa + "/PointObject"))
                pa += "/PointObject";
            t.corners[i] = {signedAt(pa + "/X"), signedAt(pa + "/Y"), unsignedAt(pa + "/Seg"),
                            unsignedAt(pa + "/Pix")};
        }
        auto uc = univChan(p);
        if (!uc)
            return std::nullopt;
        t.channels = std::move(*uc);
        return t;
    }

    std::optional<CustomRecord> custom(const std::string& base) {
        const std::string p = base + "/CustomObject";
        if (!exists(p))
            return fail<CustomRecord>(kPreviewBadCustom);
        CustomRecord c;
        c.columns = unsignedAt(p + "/XSizeBox");
        c.rows = unsignedAt(p + "/YSizeBox");
        // The product is taken in 64 bits, so two sizes near 2^32 cannot wrap around. For example,
        // 3000 x 2000 = 6,000,000 is rejected, while 2500 x 2000 = 5,000,000 passes.
        const std::uint64_t cells = static_cast<std::uint64_t>(c.columns) * c.rows;
        // A preview is at most 2500 x 2000 screen pixels: one cell per pixel at the most.
        if (cells > std::uint64_t{kMaxPreviewWidth} * kMaxPreviewHeight)
            return fail<CustomRecord>(kPreviewBadCell);
        // Every cell starts empty with a default channel assignment; only the cells named by a
        // UCdata Pos become lights.
        c.cells.assign(cells, 0);
        c.channels.assign(cells, {});
        for (std::size_t i = 1;; ++i) {
            const std::string u = indexedPath(p + "/UC", "UCdata", i);
            if (!exists(u))
                break;
            const auto pos = number(u + "/Pos");
            // Pos must be a number from 0 to cells - 1; in a 4 x 3 box, a Pos of 12 fails the
            // whole object.
            if (!pos || *pos < 0 || static_cast<std::uint64_t>(*pos) >= cells)
                return fail<CustomRecord>(kPreviewBadCell);
            auto uc = univChan(u);
            if (!uc)
                return std::nullopt;
            // A repeated Pos overwrites the channels given for that cell earlier.
            c.cells[static_cast<std::size_t>(*pos)] = 1;
            c.channels[static_cast<std::size_t>(*pos)] = std::move(*uc);
        }
        return c;
    }

    std::optional<TreeRecord> tree(const std::string& base, std::uint32_t lightSize) {
        const std::string p = base + "/TreeObject";
        if (!exists(p))
            return fail<TreeRecord>(kPreviewBadTree);
        const std::uint32_t width = unsignedAt(p + "/XSizeBox");
        const std::uint32_t height = unsignedAt(p + "/YSizeBox");
        const std::uint32_t declared = unsignedAt(p + "/NumDisplayLines");
        std::vector<LineRecord> strings;
        for (std::size_t i = 1;; ++i) {
            const std::string l = indexedPath(p + "/LA", "LineObject", i);
            if (!exists(l))
                break;
            auto rec = line(l);
            if (!rec)
                return std::nullopt;
            strings.push_back(std::move(*rec));
        }
        // A zero count fails even when there are no strings, and the size check means
        // strings.front() below always has a string to read.
        if (declared == 0 || strings.size() != declared)
            return fail<TreeRecord>(kPreviewTreeStrings);
        // Strings without their geometry are drawn again by the tree rule.
        const TreeInput in{declared, strings.front().kind, strings.front().pixelCount};
        // The tree rule uses the first string's kind and pixel count for every string, and the
        // declared count for the number of strings.
        TreeRecord built = buildTree(in, width, height, lightSize);
        // A string saved with geometry replaces the rebuilt one entirely. A string without
        // geometry keeps the rebuilt segments and lights but takes its channels and colour
        // settings from the file. For example, with 3 strings where only string 2 has segments,
        // strings 1 and 3 come from buildTree and string 2 from the file.
        for (std::size_t i = 0; i < strings.size(); ++i) {
            if (strings[i].segments.empty()) {
                LineRecord& b = built.strings[i];
                b.channels = strings[i].channels;
                b.multipleChannelsMakeColour = strings[i].multipleChannelsMakeColour;
                b.channelsPerLight = strings[i].channelsPerLight;
            } else {
                built.strings[i] = std::move(strings[i]);
            }
        }
        return built;
    }

private:
    XmlReader& m_xml;
    UserPrompts& m_prompts;
};

// Ids come from one counter for the whole process, starting at 1, and the atomic increment keeps
// them distinct across threads. Ids are not written to the file, and PreviewObject's operator==
// ignores them, so a reloaded layout compares equal even though its ids are new.
std::uint32_t nextObjectId() {
    static std::atomic<std::uint32_t> counter{0};
    return ++counter;
}

} // namespace

// For "a.vxoPreView" with day number 7 at 3600 seconds past midnight, the first try is
// "a.vxoPreView.7_3600.old", then "a.vxoPreView.7_3600_1.old", and so on while the name exists.
// The search stops at suffix 999, and an error from exists counts as the name being free.
std::filesystem::path previewBackupName(const std::filesystem::path& file, const LocalTime& now) {
    const std::string base = file.string() + "." + std::to_string(dayNumber(now)) + "_" +
                             std::to_string(now.secondsSinceMidnight());
    std::filesystem::path name = base + ".old";
    std::error_code ec;
    for (int i = 1; std::filesystem::exists(name, ec) && i < 1000; ++i)
        name = base + "_" + std::to_string(i) + ".old";
    return name;
}

PreviewWrite writePreviewFile(const PreviewDocument& doc, const Clock& clock) {
    std::error_code ec;
    // An error while checking for the file counts as no file, and the backup is skipped. A failed
    // copy returns before the layout's own file is opened.
    if (std::filesystem::exists(doc.file, ec)) {
        // A copy, so the layout stays under its own name until the new one is complete.
        if (!std::filesystem::copy_file(doc.file, previewBackupName(doc.file, clock.now()), ec))
            return PreviewWrite::CreateFailed;
    }
    // A failure to open is reported as CreateFailed and a failure at close as WriteFailed;
    // savePreview shows a different message for each.
    XmlWriter w(doc.file);
    if (!w.open())
        return PreviewWrite::CreateFailed;
    PreviewWriter(w).document(doc);
    return w.close() ? PreviewWrite::Saved : PreviewWrite::WriteFailed;
}

bool savePreview(PreviewDocument& doc, const Clock& clock, UserPrompts& prompts) {
    // An empty path stops the save before any file is touched.
    if (doc.file.empty()) {
        prompts.message(kPreviewNoFile);
        return false;
    }
    // Any answer other than Yes cancels the save and leaves the document's flags as they were.
    if (doc.loadedInPart && prompts.askYesNo(kPreviewPartialSave) != Answer::Yes)
        return false;
    switch (writePreviewFile(doc, clock)) {
    case PreviewWrite::CreateFailed:
        prompts.message(kPreviewCreateError);
        return false;
    case PreviewWrite::WriteFailed:
        prompts.message(kPreviewWriteError);
        return false;
    case PreviewWrite::Saved:
        break;
    }
    prompts.message(kPreviewSaved);
    // The flags are cleared only after a complete write. A failed save therefore leaves the layout
    // marked as changed, and a layout that loaded in part still asks again next time.
    doc.changed = false;
    doc.loadedInPart = false;
    doc.isNew = false;
    return true;
}

std::optional<PreviewDocument> loadPreview(const std::filesystem::path& file, UserPrompts& prompts) {
    XmlReader xml;
    // Any nonzero result from parseFile is treated as a failure to open.
    if (xml.parseFile(file) != 0) {
        prompts.message(kPreviewOpenError);
        return std::nullopt;
    }
    // The root and the Version element must both exist before anything is read; the version's
    // value itself is not checked.
    if (!xml.select("/VXOdataPreview")) {
        prompts.message(kNotAPreview);
        return std::nullopt;
    }
    if (!xml.select("/VXOdataPreview/Version")) {
        prompts.message(kPreviewVersionMissing);
        return std::nullopt;
    }
    PreviewReader r(xml, prompts);
    PreviewDocument doc;
    doc.file = file;
    const std::string d = "/VXOdataPreview/DocData";
    // The background name is taken as written. Width and height fall back to 640 and 480 only when
    // missing, and they are not checked against the preview limits here.
    doc.background = xml.textAt(d + "/h_BackGroundBitMap").value_or("");
    doc.width = r.unsignedAt(d + "/h_Width", doc.width);
    doc.height = r.unsignedAt(d + "/h_Height", doc.height);
    doc.locked = r.unsignedAt(d + "/h_FileLocked") != 0;
    // Brightness accepts the old unsigned form and is clamped to -200..200: 4294967196 reads as
    // -100, 500 becomes 200, and a missing value leaves 0.
    if (const auto b = r.number(d + "/h_Brightness"))
        doc.brightness = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(signedPosition(*b), -kMaxPreviewBrightness, kMaxPreviewBrightness));
    const std::uint32_t size = r.unsignedAt(d + "/h_LightSize", kDefaultLightSize);
    // Only sizes 1 to 4 are kept; a value such as 0 or 9 gives the default of 4. The tree reader
    // uses this size, so it must be set before any object is read.
    doc.lightSize = size >= 1 && size <= 4 ? size : kDefaultLightSize;
    // Without MainObjects the whole load fails, even though the document data has already been
    // read.
    if (!xml.select("/VXOdataPreview/MainObjects")) {
        prompts.message(kPreviewNoObjects);
        return std::nullopt;
    }
    // Objects are numbered from 1 and read until the first index without an element.
    for (std::size_t i = 1;; ++i) {
        const std::string o = indexedPath("/VXOdataPreview/MainObjects", "Object", i);
        if (!xml.select(o))
            break;
        PreviewObject obj;
        const auto name = xml.textAt(o + "/Name");
        // A missing name or type keeps the objects read so far, ends the loop and marks the
        // document as loaded in part, so savePreview warns before the file is overwritten.
        if (!name) {
            prompts.message(kPreviewObjectMissing);
            doc.loadedInPart = true;
            break;
        }
        obj.name = *name;
        // Missing positions are read as 0.
        obj.originX = r.unsignedAt(o + "/Xloc");
        obj.originY = r.unsignedAt(o + "/Yloc");
        const auto type = r.number(o + "/h_ObjectType");
        if (!type) {
            prompts.message(kPreviewTypeMissing);
            doc.loadedInPart = true;
            break;
        }
        bool ok = false;
        // The cases follow PreviewObjectKind. A type such as 4 or -1 is reported as unknown and
        // ends the loading like a bad object; the reader calls report their own failures, so no
        // message is added when ok stays false.
        switch (*type) {
        case 0:
            if (auto l = r.line(o + "/LineObject")) {
                obj.data = std::move(*l);
                ok = true;
            }
            break;
        case 1:
            if (auto t = r.triangle(o)) {
                obj.data = std::move(*t);
                ok = true;
            }
            break;
        case 2:
            if (auto c = r.custom(o)) {
                obj.data = std::move(*c);
                ok = true;
            }
            break;
        case 3:
            if (auto t = r.tree(o, doc.lightSize)) {
                obj.data = std::move(*t);
                ok = true;
            }
            break;
        default:
            prompts.message(kPreviewBadType);
            break;
        }
        if (!ok) {
            doc.loadedInPart = true;
            break;
        }
        // Only objects that were read in full get an id and join the document.
        obj.id = nextObjectId();
        doc.objects.push_back(std::move(obj));
    }
    return doc;
}

} // namespace vxo
