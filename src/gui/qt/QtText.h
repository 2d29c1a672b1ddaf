#pragma once

#include <QString>
#include <QTableWidgetItem>

#include <string_view>

namespace vxo {

// The core's UTF-8 texts as Qt's.
inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A table cell the user reads but does not type into.
inline QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace vxo
