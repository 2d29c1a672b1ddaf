#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// Builds compact JSON text. Keys (u64) are written as decimal strings, since JSON numbers
// lose precision past 2^53.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name); // next value belongs to this member
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(bool b);
    JsonWriter& value(std::int64_t n);
    JsonWriter& value(std::uint64_t n);
    JsonWriter& value(int n) { return value(static_cast<std::int64_t>(n)); }
    JsonWriter& value(unsigned n) { return value(static_cast<std::uint64_t>(n)); }
    JsonWriter& value(double d);
    JsonWriter& guid(std::uint64_t key);    // a key, as a decimal string
    JsonWriter& raw(std::string_view json); // an already formatted value

    template <typename T> JsonWriter& member(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    const std::string& str() const { return m_out; }

    static std::string quote(std::string_view s);

private:
    void separate();

    std::string m_out;
    std::vector<bool> m_first; // per open container: no member written yet
    bool m_afterKey = false;
};

} // namespace vxo
