/*
 * Wraps a pugixml document with one selected element. A parse replaces the document, select walks
 * a slash path from the document node and sets the selection, and the getters read that selection.
 * textAt and XmlElement both go through select, so each call moves the shared selection. A
 * per-path cache of the last indexed sibling turns in-order reads of Item[1], Item[2] and so on
 * into single sibling steps.
 */
#include "kit/XmlReader.h"

#include <charconv>
#include <pugixml.hpp>
#include <unordered_map>

namespace vxo {

struct XmlReader::Impl {
    pugi::xml_document doc;
    pugi::xml_node selected;
    pugi::xml_parse_result result;

    // Files are read in order (Item[1], Item[2], ...): remembering where the last indexed step
    // landed makes the next index one sibling step instead of a walk from the first child.
    struct IndexedStep {
        std::size_t index = 0;
        pugi::xml_node node;
    };
    std::unordered_map<std::string, IndexedStep> lastIndexed;

    // Cached nodes point into doc, so the cache must be emptied whenever doc changes.
    void clearCache() { lastIndexed.clear(); }
};

XmlReader::XmlReader() : m_impl(std::make_unique<Impl>()) {}
XmlReader::~XmlReader() = default;

void XmlReader::reset() {
    m_impl->doc.reset();
    m_impl->selected = {};
    m_impl->clearCache();
}

namespace {
int codeOf(const pugi::xml_parse_result& r) {
    // A successful pugixml result converts to true; a failure gives its status code.
    return r ? 0 : static_cast<int>(r.status);
}
} // namespace

int XmlReader::parseFile(const std::filesystem::path& file) {
    // Resetting first means a failed parse leaves an empty document, not the previous one.
    reset();
    m_impl->result = m_impl->doc.load_file(file.c_str(), pugi::parse_default, pugi::encoding_auto);
    return codeOf(m_impl->result);
}

int XmlReader::parseText(std::string_view xml) {
    reset();
    m_impl->result =
        m_impl->doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    return codeOf(m_impl->result);
}

std::string XmlReader::lastErrorText() const {
    return std::string(m_impl->result.description()) + " at offset " + std::to_string(m_impl->result.offset);
}

bool XmlReader::select(std::string_view path) {
    // Cleared first so that every false return leaves nothing selected.
    m_impl->selected = {};
    pugi::xml_node node = m_impl->doc;
    std::size_t pos = 0;
    while (pos < path.size()) {
        // Leading and doubled slashes are skipped: "Root//Item" selects the same element as
        // "/Root/Item".
        if (path[pos] == '/') {
            ++pos;
            continue;
        }
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view step = path.substr(pos, end - pos);
        std::size_t index = 1;
        bool indexed = false;
        if (const auto open = step.find('['); open != std::string_view::npos) {
            if (step.back() != ']')
                return false;
            // The text between the brackets must be all digits and at least 1, so "Item[]",
            // "Item[0]" and "Item[x]" fail.
            const std::string_view digits = step.substr(open + 1, step.size() - open - 2);
            const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (ec != std::errc() || p != digits.data() + digits.size() || index == 0)
                return false;
            step = step.substr(0, open);
            indexed = true;
        }
        const std::string name(step);
        pugi::xml_node found;
        if (!indexed || index == 1) {
            found = node.child(name.c_str());
        } else {
            // Cache key: the path up to and including this step's name.
            std::string cacheKey(path.substr(0, pos + step.size()));
            // For "/Root/Group[2]/Item[5]" the key is "/Root/Group[2]/Item", so items under
            // different parents keep separate entries.
            auto& cached = m_impl->lastIndexed[cacheKey];
            pugi::xml_node start;
            std::size_t at = 0;
            // The cached node is reused only if it sits under the current node and not past the
            // wanted index. Item[5] after Item[3] walks two siblings; Item[2] after Item[3]
            // restarts at the first child.
            if (cached.node && cached.index <= index && cached.node.parent() == node) {
                start = cached.node;
                at = cached.index;
            } else {
                start = node.child(name.c_str());
                at = 1;
            }
            for (found = start; found && at < index; ++at)
                found = found.next_sibling(name.c_str());
            if (found)
                cached = {index, found};
        }
        if (!found)
            return false;
        node = found;
        pos = end;
    }
    // An empty or all-slash path never leaves the document node, so it selects nothing.
    if (node == m_impl->doc)
        return false;
    m_impl->selected = node;
    return true;
}

bool XmlReader::hasSelection() const {
    return static_cast<bool>(m_impl->selected);
}

std::size_t XmlReader::childCount() const {
    std::size_t n = 0;
    // Counts element children only; text and comment nodes are skipped.
    for (pugi::xml_node c = m_impl->selected.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++n;
    return n;
}

std::string XmlReader::text() const {
    // pugixml returns the value of the first text child, or an empty string when there is none.
    return m_impl->selected.child_value();
}

std::optional<std::string> XmlReader::attribute(std::string_view name) const {
    const pugi::xml_attribute a = m_impl->selected.attribute(std::string(name).c_str());
    if (!a)
        return std::nullopt;
    return std::string(a.value());
}

std::optional<std::string> XmlReader::textAt(std::string_view path) {
    if (!select(path))
        return std::nullopt;
    return text();
}

// indexedPath("/Root", "Item", 3) gives "/Root/Item[3]".
std::string indexedPath(std::string_view base, std::string_view name, std::size_t i) {
    std::string path(base);
    path += '/';
    path += name;
    path += '[';
    path += std::to_string(i);
    path += ']';
    return path;
}

std::string_view skipXmlBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

std::optional<std::string> XmlElement::text(std::string_view name) {
    std::string path = m_path;
    path += '/';
    path += name;
    return m_xml.textAt(path);
}

void XmlElement::readText(std::string_view name, std::string& out) {
    // A present but empty element still overwrites out, with an empty string.
    if (auto t = text(name))
        out = std::move(*t);
}

} // namespace vxo
