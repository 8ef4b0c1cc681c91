#include "support/HostileManifests.h"

namespace vrx::test {

namespace {

const QByteArray Head = "<?xml version='1.0'?><update><lastver>34</lastver>";

QByteArray Repeated(const QByteArray &unit, qint64 size) {
    QByteArray text;
    text.reserve(size);
    while (text.size() + unit.size() <= size) {
        text += unit;
    }
    return text;
}

} // namespace

QList<HostileManifest> HostileManifests(qint64 size) {
    QList<HostileManifest> manifests;

    const qint64 depth = size / 7;
    manifests.append(
        {QStringLiteral("deep nesting"), Head + "<files ver='34'>" + Repeated("<a>", depth * 3) +
                                             Repeated("</a>", depth * 4) + "</files></update>"});

    // A file without a name fails without asking the server anything, so only the launcher's
    // own work is measured.
    const QByteArray action = "<file dir='' url='x/'></file>";
    manifests.append({QStringLiteral("%1 failing actions").arg(size / action.size()),
                      Head + "<files ver='34'>" + Repeated(action, size) + "</files></update>"});

    manifests.append(
        {QStringLiteral("one huge text node"),
         Head + "<files ver='34'><crdir>" + Repeated("w", size) + "</crdir></files></update>"});
    return manifests;
}

} // namespace vrx::test
