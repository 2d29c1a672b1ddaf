#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace vxo {

// Little-endian loads and stores of fixed-width values at byte offsets. Files are little-endian
// whatever the host; on a big-endian host the bytes are swapped.
template <typename T>
requires std::is_arithmetic_v<T>
inline void storeLE(std::uint8_t* out, T value) {
    static_assert(sizeof(T) <= 8);
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        storeLE(out, std::bit_cast<U>(value));
    } else {
        using U = std::make_unsigned_t<T>;
        auto v = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <typename T>
requires std::is_arithmetic_v<T>
inline T loadLE(const std::uint8_t* in) {
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<T>(loadLE<U>(in));
    } else {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v = static_cast<U>(v | static_cast<U>(static_cast<U>(in[i]) << (8 * i)));
        return static_cast<T>(v);
    }
}

} // namespace vxo
