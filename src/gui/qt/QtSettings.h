#pragma once

#include "support/Settings.h"

namespace vxo {

// The program's settings in QSettings (the window's registry key). Each call opens its own
// QSettings, so the output thread may read while the window writes.
class QtSettings final : public Settings {
public:
    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;
};

} // namespace vxo
