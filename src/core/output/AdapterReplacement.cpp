#include "output/AdapterReplacement.h"

#include "support/Files.h"
#include "support/UserPrompts.h"

#include <cstdio>
#include <fstream>

namespace vxo {

namespace {

// One line of at most `limit` characters without its end; false at the end of the file.
bool readLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    bool any = false;
    for (int c; (c = in.get()) != EOF;) {
        any = true;
        if (c == '\n')
            return true;
        if (line.size() < limit)
            line += static_cast<char>(c);
    }
    return any;
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Line ends and trailing blanks go: no serial number ends in one.
std::string_view cutLineEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string adapterLostMessage(std::uint32_t comPort) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "Your USB/COM Adapter can not be found for COM%u\r\n\r\nPlease select Which Adapter to USE in its "
        "place",
        comPort);
    return text;
}

AdapterReplacement::AdapterReplacement(std::filesystem::path file) : m_file(std::move(file)) {}

void AdapterReplacement::load() {
    if (m_loaded)
        return;
    m_loaded = true;
    std::ifstream in(m_file, std::ios::binary);
    std::string line;
    while (m_pairs.size() < kMaxPairs && readLine(in, line, kMaxLineChars)) {
        const std::string_view text = cutLineEnd(line);
        const std::size_t comma = text.find(',');
        if (comma == std::string_view::npos)
            continue;
        const std::string_view stored = skipBlanks(text.substr(0, comma));
        const std::string_view replacement = skipBlanks(text.substr(comma + 1));
        if (stored.empty() || replacement.empty() || stored.size() > kMaxFieldChars ||
            replacement.size() > kMaxFieldChars)
            continue;
        m_pairs.emplace_back(stored, replacement);
    }
}

std::string AdapterReplacement::replace(std::string_view serial, std::uint32_t comPort, UserPrompts& prompts,
                                        const ChooseAdapter& choose) {
    load();
    for (const Pair& p : m_pairs)
        if (p.first == serial)
            return p.second;
    prompts.message(adapterLostMessage(comPort));
    const std::optional<std::string> chosen = choose ? choose() : std::nullopt;
    if (!chosen)
        return {};
    // Only names that fit a line of the file are remembered.
    if (m_pairs.size() < kMaxPairs && !serial.empty() && serial.size() <= kMaxFieldChars &&
        !chosen->empty() && chosen->size() <= kMaxFieldChars &&
        serial.find_first_of(",\r\n") == std::string_view::npos &&
        chosen->find_first_of("\r\n") == std::string::npos) {
        m_pairs.emplace_back(std::string(serial), *chosen);
        m_added = true;
    }
    return *chosen;
}

bool AdapterReplacement::saveIfAdded() {
    if (!m_added)
        return true;
    std::string text;
    for (const Pair& p : m_pairs)
        text += p.first + "," + p.second + "\n";
    AtomicFile out(m_file);
    if (!out.open() || !out.write(text) || !out.commit())
        return false;
    m_added = false;
    return true;
}

} // namespace vxo
