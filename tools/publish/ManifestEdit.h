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

// The manifest with its expires attribute set or added, every other byte as it was.
QByteArray ComposeExpiry(const ManifestDocument &document, const QString &expires);

// A signed manifest always says until when it holds: launchers with a key refuse one that
// does not, since its signature would otherwise vouch for it for ever.
constexpr qint64 DefaultExpiryDays = 30;
constexpr qint64 MaxExpiryDays = 36500;
// The expires value `days` days from now, in UTC.
QString ExpiryFromNow(qint64 days);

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
