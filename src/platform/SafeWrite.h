#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx {

// Replaces a file's whole content through a temporary file in the same folder and a rename,
// so that a crash leaves the old content or the new one, never a truncated file. The data is
// on disk when the call returns. An existing read-only file is refused rather than replaced
// by the rename. Returns the reason when the file could not be written.
std::optional<QString> WriteFileSafely(const QString &path, const QByteArray &content);

} // namespace vrx
