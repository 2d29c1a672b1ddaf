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
    } else if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof(T)); // one store, where the byte loop stays a loop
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
    } else if constexpr (std::endian::native == std::endian::little) {
        T v;
        std::memcpy(&v, in, sizeof(T));
        return v;
    } else {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v = static_cast<U>(v | static_cast<U>(static_cast<U>(in[i]) << (8 * i)));
        return static_cast<T>(v);
    }
}

// Whole arrays at once: on a little-endian host the bytes are the values, so a copy does it
// (a sequence's levels run to hundreds of megabytes).
template <typename T>
requires std::is_arithmetic_v<T>
inline void loadLEArray(std::span<T> out, const std::uint8_t* in) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!out.empty())
            std::memcpy(out.data(), in, out.size_bytes());
    } else {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = loadLE<T>(in + sizeof(T) * i);
    }
}

template <typename T>
requires std::is_arithmetic_v<T>
inline void storeLEArray(std::uint8_t* out, std::span<const T> values) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty())
            std::memcpy(out, values.data(), values.size_bytes());
    } else {
        for (std::size_t i = 0; i < values.size(); ++i)
            storeLE(out + sizeof(T) * i, values[i]);
    }
}

} // namespace vxo
