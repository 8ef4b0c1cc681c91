/*
 * Parses, writes and looks up release inventories. ParseInventory checks the text from the outside
 * in: encoding, header, the fields and order of the rows, and last the tree the paths form; the
 * first failure ends it with a reason. WriteInventory sorts and formats, then runs its own output
 * through the parser, so both share one set of rules. InventoryFor works on a manifest instead and
 * yields the place, size and digest of the inventory for the installed update.
 */
#include "manifest/Inventory.h"

#include "core/Convert.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestSize.h"
#include "manifest/OwnNames.h"
#include "manifest/SafePath.h"
#include "trust/Sha256.h"

#include <QSet>

#include <algorithm>

namespace vrx {

namespace {

constexpr qsizetype DigestHexSize = 64;

// The cast matters where char is signed: bytes of 0x80 and above, found in any non-ASCII UTF-8
// name, would be negative and count as control characters.
bool IsControl(char c) {
    return quint8(c) < 0x20 || quint8(c) == 0x7F;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Why a url or game path could leave its folder or be read two ways, or nothing: every name
// between "/" is a plain name, none is "." or "..", none holds a backslash (a folder separator
// on Windows) or a control character, and the first is no drive.
std::optional<QString> UnsafeBecause(QByteArrayView path) {
    if (path.isEmpty()) {
        return QStringLiteral("it is empty");
    }
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        return QStringLiteral("it names a drive");
    }
    qsizetype start = 0;
    // Runs one past the last byte so that the last name is checked as well. For "maps//a" the
    // second "/" finds start and i both at 5, an empty name; "/a" gives an empty name at start 0,
    // which means an absolute path; "maps/" fails at the end of the path.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            if (path[i] == '\\') {
                return QStringLiteral("it holds a backslash");
            }
            if (IsControl(path[i])) {
                return QStringLiteral("it holds a control character");
            }
            continue;
        }
        const QByteArrayView name = path.sliced(start, i - start);
        if (name.isEmpty()) {
            return start == 0 ? QStringLiteral("it is absolute")
                              : QStringLiteral("it holds an empty name");
        }
        if (name == "." || name == "..") {
            return QStringLiteral("it holds \"%1\"").arg(QLatin1StringView(name));
        }
        start = i + 1;
    }
    return std::nullopt;
}

// Yields at least one name, even for an empty path, which is why IsNeverInInventory may call
// back() without a check.
QList<QByteArrayView> NamesOf(QByteArrayView path) {
    QList<QByteArrayView> names;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            names.append(path.sliced(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool IsName(QByteArrayView name, const QByteArray &own) {
    return IsSameName(NameRule::IgnoringCase, name.toByteArray(), own);
}

Failure LineFailure(qsizetype line, const QString &why) {
    return Failure{QStringLiteral("line %1: %2").arg(line).arg(why)};
}

// Every folder the listed files lie in; a file listed where a folder of another must be makes
// a tree no installation can hold.
std::optional<QString> FileWhereFolderIs(const QList<InventoryFile> &files) {
    // The folders of all files are gathered before any path is looked up, as a file sorts ahead of
    // those beneath it: "maps" comes before "maps/arena.pak". A path "a/b/c.pak" adds "a" and
    // "a/b".
    QSet<QByteArray> folders;
    for (const InventoryFile &file : files) {
        for (qsizetype at = file.Path.indexOf('/'); at >= 0; at = file.Path.indexOf('/', at + 1)) {
            folders.insert(file.Path.first(at));
        }
    }
    for (const InventoryFile &file : files) {
        if (folders.contains(file.Path)) {
            return QStringLiteral("\"%1\" is listed as a file and as a folder")
                .arg(Utf8Text(file.Path));
        }
    }
    return std::nullopt;
}

} // namespace

bool IsNeverInInventory(QByteArrayView gamePath) {
    const QList<QByteArrayView> names = NamesOf(gamePath);
    const QByteArrayView last = names.back();
    // The configuration files are matched by last name alone, so "mod/AUTOEXEC.CFG" counts too;
    // the launcher's own are judged by the whole path.
    return IsName(last, QByteArrayLiteral("vrxconfig.cfg")) ||
           IsName(last, QByteArrayLiteral("autoexec.cfg")) || OwnPathOf(gamePath) != OwnPath::None;
}

Result<Inventory> ParseInventory(QByteArrayView text) {
    if (!text.isValidUtf8()) {
        return Failure{QStringLiteral("it is not UTF-8")};
    }
    // The row loop relies on this: with the last line closed, its search for a line feed finds one
    // for every row. An empty text passes here and fails at the header.
    if (!text.isEmpty() && !text.endsWith('\n')) {
        return Failure{QStringLiteral("its last line does not end with a line feed")};
    }
    const qsizetype headerEnd = text.indexOf('\n');
    if (headerEnd < 0 || text.first(headerEnd) != InventoryHeader) {
        return Failure{QStringLiteral("it does not begin with \"%1\"")
                           .arg(QLatin1StringView(InventoryHeader))};
    }
    Inventory inventory;
    qsizetype line = 1;
    for (qsizetype at = headerEnd + 1; at < text.size();) {
        ++line;
        const qsizetype end = text.indexOf('\n', at);
        const QByteArrayView row = text.sliced(at, end - at);
        at = end + 1;
        if (row.isEmpty()) {
            return LineFailure(line, QStringLiteral("it is empty"));
        }
        QList<QByteArrayView> fields;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= row.size(); ++i) {
            if (i == row.size() || row[i] == '\t') {
                fields.append(row.sliced(start, i - start));
                start = i + 1;
            }
        }
        // A tab inside a url or path has no escape: it splits the row into a fifth field and is
        // refused here.
        if (fields.size() != 4) {
            return LineFailure(line, QStringLiteral("it has %1 fields, not 4").arg(fields.size()));
        }
        const QByteArray digest =
            Sha256::FromHex(QString::fromLatin1(fields[0]), Sha256::Letters::LowerCase);
        if (digest.isEmpty()) {
            return LineFailure(line, QStringLiteral("the digest is not 64 lower-case hex digits"));
        }
        const std::optional<qint64> size = ManifestSize(QString::fromLatin1(fields[1]));
        if (!size) {
            return LineFailure(line, QStringLiteral("the size is not 1 to 18 decimal digits"));
        }
        if (const std::optional<QString> why = UnsafeBecause(fields[2]);
            why || !IsSafeUrlPath(Utf8Text(fields[2]))) {
            return LineFailure(line, QStringLiteral("the url is unsafe: %1")
                                         .arg(why.value_or(QStringLiteral("it names a scheme"))));
        }
        if (const std::optional<QString> why = UnsafeBecause(fields[3])) {
            return LineFailure(line, QStringLiteral("the path is unsafe: %1").arg(*why));
        }
        if (IsNeverInInventory(fields[3])) {
            return LineFailure(line, QStringLiteral("\"%1\" is the launcher's or the player's")
                                         .arg(Utf8Text(fields[3])));
        }
        // Comparing with the row before is enough: paths that strictly rise cannot repeat further
        // back. Bytes decide, so "a-b" (0x2D) comes before "a/b" (0x2F). Equality is tested first
        // to give duplicates their own message.
        if (!inventory.Files.isEmpty()) {
            const QByteArray &before = inventory.Files.back().Path;
            if (fields[3] == before) {
                return LineFailure(
                    line, QStringLiteral("\"%1\" is listed twice").arg(Utf8Text(fields[3])));
            }
            if (fields[3] < QByteArrayView(before)) {
                return LineFailure(
                    line, QStringLiteral("\"%1\" is out of order").arg(Utf8Text(fields[3])));
            }
        }
        inventory.Files.append({digest, *size, fields[2].toByteArray(), fields[3].toByteArray()});
    }
    if (const std::optional<QString> why = FileWhereFolderIs(inventory.Files)) {
        return Failure{*why};
    }
    return inventory;
}

Result<QByteArray> WriteInventory(QList<InventoryFile> files) {
    // Must be the same byte order ParseInventory demands. The list is the function's own copy, so
    // the caller's keeps its order.
    std::sort(files.begin(), files.end(),
              [](const InventoryFile &a, const InventoryFile &b) { return a.Path < b.Path; });
    QByteArray text = InventoryHeader + '\n';
    for (const InventoryFile &file : files) {
        // The digest is held as raw bytes, two hex digits to each, hence 64 / 2 = 32.
        if (file.Sha256.size() != DigestHexSize / 2) {
            return Failure{QStringLiteral("\"%1\" has no digest").arg(Utf8Text(file.Path))};
        }
        text += file.Sha256.toHex() + '\t' + QByteArray::number(file.Size) + '\t' + file.Url +
                '\t' + file.Path + '\n';
    }
    // Whatever a launcher would refuse is refused here, for the same reason.
    if (const Result<Inventory> parsed = ParseInventory(text); !parsed) {
        return Failure{parsed.Error()};
    }
    return text;
}

std::optional<Result<InventoryElement>> InventoryFor(const Manifest &manifest, qint32 installed) {
    if (!manifest.IsSigned()) {
        return std::nullopt;
    }
    for (const RootElement &element : manifest.Inventories()) {
        const std::optional<qint32> ver =
            TryStrToInt(element.Attributes.value(QStringLiteral("ver")).toString());
        // An element whose ver is not a number is passed over like one for another update. The
        // first match settles the result, so a broken match is a Failure even if a good one
        // follows.
        if (!ver || *ver != installed) {
            continue;
        }
        const QString sizeText = element.Attributes.value(QStringLiteral("size")).toString();
        const QString digestText = element.Attributes.value(QStringLiteral("sha256")).toString();
        const std::optional<FileFacts> facts = FactsOf(sizeText, digestText);
        // FactsOf accepts empty texts as simply not given, so absence has to be tested separately.
        if (sizeText.isEmpty() || digestText.isEmpty() || !facts) {
            return Result<InventoryElement>(
                Failure{QStringLiteral("its size or sha256 is missing or malformed")});
        }
        if (facts->Size > InventorySizeLimit) {
            return Result<InventoryElement>(
                Failure{QStringLiteral("it is larger than %1 MiB").arg(InventorySizeLimit >> 20)});
        }
        InventoryElement found;
        found.Ver = *ver;
        found.Size = facts->Size;
        found.Sha256 = facts->Sha256;
        found.Url = element.Attributes.value(QStringLiteral("url")).toString();
        found.Text = element.Text;
        // Url and text are joined with no separator, so "36/" and "vrxinventory.txt" make
        // "36/vrxinventory.txt". The joined form is what gets checked: "36/" alone would be
        // refused for the empty name after its "/", and a text of ".." shows up as a name of its
        // own.
        const QByteArray place = (found.Url + found.Text).toUtf8();
        if (found.Text.isEmpty() || found.Text.contains(u'/') || UnsafeBecause(place) ||
            !IsSafeUrlPath(found.Url + found.Text)) {
            return Result<InventoryElement>(
                Failure{QStringLiteral("its place on the server is unsafe")});
        }
        return Result<InventoryElement>(std::move(found));
    }
    return std::nullopt;
}

} // namespace vrx
