#pragma once

#include "publish/SectionText.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx::publish {

// A manifest as release edits it. Publishers write these by hand, in whatever encoding their
// editor saves, so release changes only what it has to and leaves every other byte alone:
// the edits are made on the decoded text at places found by the XML reader, and the text is
// encoded back only when that gives back the very bytes it was read from.
struct ManifestDocument {
    QByteArray Bytes; // as read
    QByteArray Bom;   // a UTF-8 byte-order mark the file starts with
    QString Encoding; // the encoding its declaration names; UTF-8 without one
    QString Text;     // the rest, decoded; the places below are indexes into it

    qsizetype RootTagStart = 0; // the root's start tag: its "<" ...
    qsizetype RootTagEnd = 0;   // ... and just past its ">"
    QString RootName;
    qsizetype LastVerStart = 0;      // the first "lastver" child: its "<" ...
    qsizetype LastVerContent = 0;    // ... just past its start tag ...
    qsizetype LastVerContentEnd = 0; // ... and the "<" of its end tag
    bool LastVerEmptyTag = false;    // written "<lastver/>"
    qsizetype RootEndTag = 0;        // the "<" of the root's end tag

    // What it publishes, read as the launcher reads it.
    qint32 LastVer = 0;
    std::optional<qint32> HighestFilesVer;
    QString Expires;
    QString KeyId; // the root's keyid: the key that signed it last, as the manifest says

    TextLayout Layout() const;
    // The text in the manifest's encoding; nothing when a character cannot be written in it.
    std::optional<QByteArray> Encode(const QString &text) const;
};

// Throws Failure when the launcher could not read the manifest (not well-formed, no readable
// lastver, a "files" number it cannot read) or when it cannot be edited without touching
// bytes outside the edits (an encoding that does not round-trip, UTF-16 or UTF-32).
ManifestDocument ReadManifest(const QByteArray &bytes);

// The manifest a server starts with: lastver is the number a fresh installation records, so
// the first release is one above it.
ManifestDocument FreshManifest();

} // namespace vrx::publish
