#pragma once

#include "manifest/ManifestReader.h"
#include "manifest/PatchElement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// One action of a new section, with its attributes as the manifest carries them.
struct PlannedAction {
    ManifestAction::Kind Type = ManifestAction::Kind::File;
    QString Dir;  // the action's folder below the game folder: "maps\arena\", empty for the root
    QString Url;  // a file's server folder below files/update/: "36/maps/arena/"
    QString Name; // the element text
    qint64 Size = -1;
    QByteArray Sha256Hex; // lowercase
    // A "file" action for a file the old game had: where a patch from the old bytes goes,
    // below files/update/ ("36/patches/maps/"); empty for a new file.
    QString PatchUrl;
    // Once made, unless the whole file is no larger.
    std::optional<PatchElement> Patch;
};

// How an existing manifest lays out its lines, so a new section looks like its neighbours.
struct TextLayout {
    QString Indent;  // of a section line
    QString Newline; // "\r\n" or "\n"
};

// The "dir" of a path relative to the game folder: Windows separators, a trailing one.
QString ManifestDir(const QString &relativeFolder);

// The section element "files" with one action per line, each line ending with a newline; a
// patch goes on the line after its file.
QString SectionXml(qint32 ver, const QList<PlannedAction> &actions, const TextLayout &layout);

// The root's "inventory" element that names a release's inventory, on a line of its own.
struct InventoryFacts {
    qint32 Ver = 0;
    QString Url;  // "36/"
    QString Name; // "vrxinventory.txt"
    qint64 Size = 0;
    QByteArray Sha256Hex; // lowercase
};
QString InventoryXml(const InventoryFacts &inventory, const TextLayout &layout);

// The element name of an action kind: "file", "delete", ...
QString ActionElementName(ManifestAction::Kind kind);

} // namespace vrx::publish
