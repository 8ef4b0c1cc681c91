#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "update/ChunkedXml.h"

#include <optional>

namespace vrx {

// The largest manifest a launcher takes; a larger one is refused before it is read.
inline constexpr qint64 ManifestSizeLimit = 16 * 1024 * 1024;

// One action element of a manifest section, with the attributes it may carry.
struct ManifestAction {
    enum class Kind { File, Delete, Rename, Crdir, Rendir, Remdir };

    Kind Type = Kind::File;
    QString Dir;
    QString Url;
    QString NewName;
    QString Text;   // the element's text: the name of the file or folder
    QString Size;   // "size" of a file, as written; empty when absent
    QString Sha256; // "sha256" of a file, as written; empty when absent
};

// Throws LauncherError when the body is not well-formed XML, or nests elements deeper, or holds a
// part longer, than any manifest needs. Costs one pass over the body and memory for one element
// at a time.
void CheckManifest(const QByteArray &body);

// Reads a manifest that passed CheckManifest as a stream, one child of the root at a time and,
// inside a child, one action at a time, so its cost grows with its size and nothing but the
// current element is held. A reader goes through the document once; passes that need the
// sections again take a reader of their own.
class ManifestReader {
public:
    explicit ManifestReader(const QByteArray &body);

    // An attribute of the root element; empty when missing.
    QString RootAttribute(const QString &name);

    // Moves to the next element child of the root, skipping whatever is left of the current
    // one; false at the end of the document.
    bool NextSection();
    QString SectionName() const { return Name; }
    // An attribute of the current child; a missing one reads as empty text.
    QString SectionAttribute(const QString &name) const;
    // The current child's text: empty without content, its one text or character-data piece
    // otherwise. Any other content throws LauncherError.
    QString SectionText();

    // The next action element inside the current child, in document order; any other node is
    // passed over. An action whose content is not one piece of text throws LauncherError.
    std::optional<ManifestAction> NextAction();

private:
    bool MoveToRoot();
    void LeaveSection();
    QString ElementText();

    ChunkedXml Xml;
    bool AtRoot = false;
    bool InSection = false;
    QString Name;
    QXmlStreamAttributes Attributes;
    QXmlStreamAttributes RootAttributes;
};

} // namespace vrx
