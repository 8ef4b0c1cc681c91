#pragma once

#include "publish/ManifestDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// What signing sets in the root's start tag, each attribute replaced or added after the last
// one there: the expiry date, when given, and the id of the key that signs (KeyIdAttribute),
// when given.
struct RootStamp {
    std::optional<QString> Expires;
    QString KeyId;
};

// A stretch of the manifest's decoded text: [From, To).
struct TextRange {
    qsizetype From = 0;
    qsizetype To = 0;
};

// The manifest with one more section: `section` (whole lines) goes in just before the root's
// end tag, lastver's content becomes `lastVer`, the root gets the stamp, and each of
// `removals` (apart from each other and from the root's tag, lastver and end tag) goes. Every
// other byte stays as it was. Throws Failure when the new text cannot be written in the
// manifest's encoding.
QByteArray ComposeRelease(const ManifestDocument &document, const QString &section, qint32 lastVer,
                          const RootStamp &stamp, const QList<TextRange> &removals = {});

// The manifest with the stamp in its root, every other byte as it was.
QByteArray ComposeStamp(const ManifestDocument &document, const RootStamp &stamp);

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

// The manifest with each insert made and the stamp in its root; every other byte stays as it
// was. Throws Failure as ComposeRelease does.
QByteArray ComposeInserts(const ManifestDocument &document, const QList<TextInsert> &inserts,
                          const RootStamp &stamp);

} // namespace vrx::publish
