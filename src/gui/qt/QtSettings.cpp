/*
 * Reads and writes string settings. A key with no stored value yields nullopt rather than an empty
 * string, and each write is synced to storage before returning.
 */
#include "qt/QtSettings.h"

#include <QSettings>

namespace vxo {

std::optional<std::string> QtSettings::value(const std::string& key) const {
    const QSettings settings;
    const QVariant v = settings.value(QString::fromStdString(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString().toStdString();
}

void QtSettings::setValue(const std::string& key, const std::string& value) {
    QSettings settings;
    settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings.sync();
}

} // namespace vxo
