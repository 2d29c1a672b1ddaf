#include "model/CompiledTrigger.h"

#include "support/Text.h"

#include <cctype>
#include <charconv>

namespace vxo {

namespace {

// The arguments keep their commas: they run to the bar.
std::string escaped(std::string_view s, bool commas) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ',' && commas)
            out += "%2C";
        else if (c == '|')
            out += "%7C";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

// Only the three escapes are undone; any other percent sign is kept as written.
std::string unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const char hi = s[i + 1];
            const char lo = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])));
            const char c = hi == '2' && lo == 'C'   ? ','
                           : hi == '7' && lo == 'C' ? '|'
                           : hi == '2' && lo == '5' ? '%'
                                                    : 0;
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}


// Cuts the text up to the separator off the front.
std::optional<std::string_view> take(std::string_view& s, char sep) {
    const auto at = s.find(sep);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = s.substr(0, at);
    s.remove_prefix(at + 1);
    return head;
}

} // namespace

std::string compiledTriggerText(const TriggerEvent& t, int number) {
    return std::to_string(number) + "," + escaped(t.eventName, true) + "," + escaped(t.file, true) + "," +
           escaped(t.commandArgs, false) + "|" + std::to_string(t.playerId) + "," +
           std::to_string(t.playerDelay) + "," + std::to_string(t.playerStop);
}

std::optional<TriggerEvent> parseShowTrigger(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // The numbers after the last bar hold none, so the arguments run to it.
    const auto bar = text.rfind('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    std::string_view texts = text.substr(0, bar);
    std::string_view numbers = text.substr(bar + 1);
    const auto num = take(texts, ',');
    const auto name = num ? take(texts, ',') : std::nullopt;
    const auto file = name ? take(texts, ',') : std::nullopt;
    const auto id = file ? take(numbers, ',') : std::nullopt;
    const auto delay = id ? take(numbers, ',') : std::nullopt;
    if (!delay)
        return std::nullopt;
    const auto n = wholeNumber<int>(*num);
    const auto player = wholeNumber<std::uint32_t>(*id);
    const auto wait = wholeNumber<std::uint32_t>(*delay);
    const auto stop = wholeNumber<std::uint32_t>(numbers);
    if (!n || !player || !wait || !stop)
        return std::nullopt;
    TriggerEvent t;
    t.key = static_cast<GuidKey>(static_cast<std::uint32_t>(*n) & 0xFFu);
    t.triggerNumber = *n;
    t.eventName = unescaped(*name);
    t.file = unescaped(*file);
    t.commandArgs = unescaped(texts);
    t.playerId = *player;
    t.playerDelay = *wait;
    t.playerStop = *stop ? 1 : 0;
    return t;
}

} // namespace vxo
