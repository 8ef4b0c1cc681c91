#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "manifest/ChunkedXml.h"
#include "manifest/PatchElement.h"
#include "platform/Result.h"

#include <optional>
#include <utility>
#include <vector>

namespace vrx {

// The largest manifest a launcher takes; a larger one is refused before it is read.
inline constexpr qint64 ManifestSizeLimit = 16 * 1024 * 1024;

// What a manifest declares of a file it names: its size (-1: nothing) and SHA-256 (empty).
struct FileFacts {
    qint64 Size = -1;
    QByteArray Sha256;
    // The publisher's signature covers both: a file that has them is the file.
    bool Vouched = false;
};

// Both facts as the launcher holds a file to them, from the attributes as written; nothing when
// either is malformed.
std::optional<FileFacts> FactsOf(const QString &size, const QString &sha256);

// One action element of a manifest section, with the attributes it may carry.
struct ManifestAction {
    enum class Kind { File, Delete, Rename, Crdir, Rendir, Remdir };

    Kind Type = Kind::File;
    QString Dir;
    QString Url;
    QString NewName;
    QString Text;       // the element's text: the name of the file or folder
    QString SizeText;   // "size" of a file, as written; empty when absent
    QString Sha256Text; // "sha256" of a file, as written; empty when absent
    // Both read once: nothing when either is malformed.
    std::optional<FileFacts> Facts;
    // A file's patches: the well-formed patch elements that follow it and belong to it, with
    // no other action between.
    std::vector<PatchElement> Patches;

    // A file the manifest vouches for byte for byte.
    bool HasAllFacts() const { return Facts && Facts->Size >= 0 && !Facts->Sha256.isEmpty(); }
};

class ManifestSections;

// A child of the root that is read as a whole: its attributes and its one piece of text.
struct RootElement {
    QXmlStreamAttributes Attributes;
    QString Text;
};

// A fetched manifest, parsed once: well-formed, within the limits, its expiry and its first
// lastver taken on the way, and its sections and actions kept in a packed form that the update
// pass walks as often as it needs without reading the XML again. The packed form holds the
// decoded names and texts and a few bytes per element, so it weighs about as much as the body.
class Manifest {
public:
    // Throws LauncherError when the body is not well-formed XML, or nests elements deeper, or
    // holds a part longer, than any manifest needs. Costs one pass over the body; the parser
    // holds one element at a time. isSigned: the publisher's signature vouched for the body.
    static Manifest Parse(const QByteArray &body, bool isSigned);

    bool IsSigned() const { return Signed; }
    const QString &Expires() const { return ExpiresText; } // the root's "expires"
    // The first lastver as a number, or why it is none (a missing lastver reads as empty).
    const Result<qint32> &LastVer() const { return LastVerNumber; }
    // A walk over the sections; each walk takes its own.
    ManifestSections Sections() const;
    // The "inventory" children of the root, in document order; one whose content is not one
    // piece of text is left out.
    const QList<RootElement> &Inventories() const { return InventoryElements; }

private:
    Manifest() = default;

    QByteArray Packed;
    QXmlStreamAttributes RootAttributes;
    bool Signed = false;
    QString ExpiresText;
    Result<qint32> LastVerNumber = qint32(0);
    QList<RootElement> InventoryElements;
};

// One walk over a parsed manifest's sections, with the reading interface of ManifestReader.
// An action whose content was not one piece of text throws LauncherError when the walk reaches
// it, after the actions before it, as reading the XML would have.
class ManifestSections {
public:
    QString RootAttribute(const QString &name) const { return Root.value(name).toString(); }
    // The manifest walked was vouched for by its publisher's signature.
    bool IsSigned() const { return Signed; }

    // Moves to the next child of the root, passing over what is left of the current one; false
    // at the end.
    bool NextSection();
    QString SectionName() const { return Name; }
    // An attribute of the current child; a missing one reads as empty text.
    QString SectionAttribute(const QString &name) const;
    // The next action of the current child, in document order.
    std::optional<ManifestAction> NextAction();

private:
    friend class Manifest;
    ManifestSections(QByteArray packed, QXmlStreamAttributes root, bool isSigned)
        : Packed(std::move(packed)), Root(std::move(root)), Signed(isSigned) {}

    char PeekTag() const;
    PatchElement TakePatch();
    // Passes over the next action of the current child, an unreadable one too; false when
    // there is none.
    bool NextActionRecord();
    ManifestAction TakeAction(); // without its facts
    QString TakeReason();        // why an action could not be read
    QString TakeText();
    quint64 TakeNumber();

    QByteArray Packed;
    QXmlStreamAttributes Root;
    bool Signed = false;
    qsizetype At = 0;
    bool InSection = false;
    QString Name;
    QList<std::pair<QString, QString>> Attributes;
};

// Manifest::Parse without keeping anything: throws LauncherError as it does.
void CheckManifest(const QByteArray &body);

// Reads a manifest that passed CheckManifest as a stream, one child of the root at a time and,
// inside a child, one action at a time, so its cost grows with its size and nothing but the
// current element is held. A reader goes through the document once. Manifest::Parse reads with
// it; the publisher's tool reads its own files with it directly.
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
    // The patches NextAction passed over since it was last asked, all of them belonging to
    // the file action it gave before (a patch that belongs to nothing is dropped).
    std::vector<PatchElement> TakePatches() { return std::exchange(Patches, {}); }

private:
    friend class Manifest;

    bool MoveToRoot();
    void LeaveSection();
    QString ElementText();
    // At a patch element: keeps it when it belongs to the file action given last.
    void ReadPatch();

    // The file action given last in this child, while no other action came after it.
    std::optional<std::pair<QString, QString>> LastFile; // dir, text
    std::vector<PatchElement> Patches;

    ChunkedXml Xml;
    bool AtRoot = false;
    bool InSection = false;
    QString Name;
    QXmlStreamAttributes Attributes;
    QXmlStreamAttributes RootAttributes;
};

} // namespace vrx
