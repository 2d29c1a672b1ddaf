#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

// Reads an XML file and picks elements by slash paths such as "/Root/Item[3]/Name", where a
// bracketed index (from 1) chooses among same-named siblings. A path that does not exist
// selects nothing; callers treat that element as absent.
class XmlReader {
public:
    XmlReader();
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    void reset();
    // 0 on success, otherwise a parser error code (never 0) the caller reports in its words.
    int parseFile(const std::filesystem::path& file);
    int parseText(std::string_view xml);
    // Describes the last parse failure (for logs).
    std::string lastErrorText() const;

    // Selects one element; false (and nothing selected) when the path does not exist.
    bool select(std::string_view path);
    bool hasSelection() const;
    std::size_t childCount() const;
    std::string text() const;
    std::optional<std::string> attribute(std::string_view name) const;

    // Text of the element at the path, or nullopt when it is absent.
    std::optional<std::string> textAt(std::string_view path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// "base/name[i]": the path of the i-th (from 1) child called name.
std::string indexedPath(std::string_view base, std::string_view name, std::size_t i);

// The text without its leading XML white space (blank, tab, CR, LF).
std::string_view skipXmlBlanks(std::string_view s);

// The child elements of one element, by name; an absent child leaves the target alone.
class XmlElement {
public:
    XmlElement(XmlReader& xml, std::string path) : m_xml(xml), m_path(std::move(path)) {}

    std::optional<std::string> text(std::string_view name);
    void readText(std::string_view name, std::string& out);

private:
    XmlReader& m_xml;
    std::string m_path;
};

} // namespace vxo
