#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

namespace vxo {

// Channel and effect colours hold red in the low byte (0x00BBGGRR).
inline QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

inline std::uint32_t toBgr(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

// A style sheet painting a button in the colour.
inline QString colorStyle(std::uint32_t bgr) {
    return "background-color: " + fromBgr(bgr).name();
}

} // namespace vxo
