#pragma once

#include "publish/ManifestDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// The manifest with one more section: `section` (whole lines) goes in just before the root's
// end tag, lastver's content becomes `lastVer`, and with `expires` the root's attribute of
// that name is set or added. Every other byte stays as it was. Throws Failure when the new
// text cannot be written in the manifest's encoding.
QByteArray ComposeRelease(const ManifestDocument &document, const QString &section, qint32 lastVer,
                          const std::optional<QString> &expires);

// Text that goes in at one place of the manifest's decoded text.
struct TextInsert {
    qsizetype At = 0;
    QString Text;
};

// The manifest with each insert made and, with `expires`, the root's attribute of that name set
// or added; every other byte stays as it was. Throws Failure as ComposeRelease does.
QByteArray ComposeInserts(const ManifestDocument &document, const QList<TextInsert> &inserts,
                          const std::optional<QString> &expires);

} // namespace vrx::publish
