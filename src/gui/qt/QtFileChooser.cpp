/*
 * Shows an open or save dialog for a FileRequest and returns the chosen path, or nothing when the
 * user cancels. On a save, a name typed with no extension gets one from the filter.
 */
#include "qt/QtFileChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace vxo {

std::optional<std::filesystem::path> QtFileChooser::choose(const FileRequest& request) {
    const QString filter = QString::fromStdString(request.filter);
    const QString start = QString::fromStdString(request.startFolder.string());
    const QString file =
        request.kind == FileRequest::Kind::Save
            ? QFileDialog::getSaveFileName(m_parent, {}, start, filter, nullptr,
                                           request.confirmOverwrite ? QFileDialog::Options()
                                                                    : QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(m_parent, {}, start, filter);
    if (file.isEmpty())
        return std::nullopt;
    // A name typed without its extension gets the filter's, as a Windows save dialog gives it.
    const auto match = QRegularExpression(R"(\(\*\.(\w+)\))").match(filter);
    if (request.kind == FileRequest::Kind::Save && QFileInfo(file).suffix().isEmpty() && match.hasMatch())
        return std::filesystem::path((file + "." + match.captured(1)).toStdString());
    return std::filesystem::path(file.toStdString());
}

} // namespace vxo
