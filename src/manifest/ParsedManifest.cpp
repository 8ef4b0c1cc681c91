#include "manifest/ManifestReader.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "trust/Sha256.h"

#include <QHash>

namespace vrx {

// The packed form is a run of records, each opened by a tag byte. Texts are a length (seven
// bits a byte, lowest first) and their UTF-8 bytes; numbers are written the same way. A digest
// written as 64 lower-case hex digits, as publishers write it, is kept as its 32 bytes.
namespace {

constexpr char SectionTag = 'S'; // name, attribute count, then name and value of each
constexpr char ActionTag = 'A';  // kind, dir, url, newname, text, size, digest
// Why the action there could not be read; an empty text, then the offset of the record that
// says it, for a reason said before, so a run of alike broken actions packs into a few bytes.
constexpr char UnreadableTag = 'X';
// A patch of the file action right before it: dir, url, text, 32 bytes of base, size, 32 bytes
// of digest.
constexpr char PatchTag = 'P';
constexpr char DigestAsText = 0;  // then the text
constexpr char DigestAsBytes = 1; // then 32 bytes
constexpr qsizetype DigestBytes = 32;

void PutNumber(QByteArray &out, quint64 value) {
    while (value >= 0x80) {
        out.append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.append(char(value));
}

void PutText(QByteArray &out, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    PutNumber(out, quint64(bytes.size()));
    out.append(bytes);
}

void PutSection(QByteArray &out, const ManifestReader &reader,
                const QXmlStreamAttributes &attributes) {
    out.append(SectionTag);
    PutText(out, reader.SectionName());
    PutNumber(out, quint64(attributes.size()));
    for (const QXmlStreamAttribute &attribute : attributes) {
        PutText(out, attribute.qualifiedName().toString());
        PutText(out, attribute.value().toString());
    }
}

void PutAction(QByteArray &out, const ManifestAction &action) {
    out.append(ActionTag);
    out.append(char(action.Type));
    for (const QString *text :
         {&action.Dir, &action.Url, &action.NewName, &action.Text, &action.SizeText}) {
        PutText(out, *text);
    }
    // Only lower case packs: the text read back must be the one written.
    if (const QByteArray digest = Sha256::FromHex(action.Sha256Text, Sha256::Letters::LowerCase);
        !digest.isEmpty()) {
        out.append(DigestAsBytes);
        out.append(digest);
    } else {
        out.append(DigestAsText);
        PutText(out, action.Sha256Text);
    }
}

void PutPatches(QByteArray &out, std::vector<PatchElement> patches) {
    for (const PatchElement &patch : patches) {
        out.append(PatchTag);
        PutText(out, patch.Dir);
        PutText(out, patch.Url);
        PutText(out, patch.Text);
        out.append(patch.Base);
        PutNumber(out, quint64(patch.Size));
        out.append(patch.Sha256);
    }
}

[[noreturn]] void ThrowInvalid(const QXmlStreamReader &reader, const QString &message) {
    throw LauncherError(QStringLiteral("Invalid XML: %1 (line %2, column %3)")
                            .arg(message)
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber()));
}

} // namespace

void CheckManifest(const QByteArray &body) {
    (void)Manifest::Parse(body, false);
}

Manifest Manifest::Parse(const QByteArray &body, bool isSigned) {
    if (const Status parts = CheckPartLengths(body); !parts) {
        throw LauncherError(QStringLiteral("Invalid XML: ") + parts.Error());
    }
    Manifest manifest;
    // Only what is written takes memory; the packed form rarely outgrows the body.
    manifest.Packed.reserve(body.size());
    manifest.Signed = isSigned;
    manifest.LastVerNumber = Failure{QStringLiteral("'' is not a valid integer value")};
    ManifestReader reader(body);
    manifest.ExpiresText = reader.RootAttribute(QStringLiteral("expires"));
    manifest.RootAttributes = reader.RootAttributes;
    bool lastVerSeen = false;
    QHash<QString, qsizetype> reasons; // where each reason was written first
    while (reader.NextSection()) {
        PutSection(manifest.Packed, reader, reader.Attributes);
        if (!lastVerSeen && reader.SectionName() == QLatin1String("lastver")) {
            lastVerSeen = true;
            // Read as the pass reads it; what it says is only judged when the pass asks for it.
            try {
                const QString text = reader.SectionText();
                const std::optional<qint32> number = TryStrToInt(text);
                manifest.LastVerNumber =
                    number ? Result<qint32>(*number)
                           : Failure{QStringLiteral("'%1' is not a valid integer value").arg(text)};
            } catch (const LauncherError &error) {
                manifest.LastVerNumber = Failure{error.Message};
            }
            continue;
        }
        if (reader.SectionName() == QLatin1String("inventory")) {
            try {
                manifest.InventoryElements.append({reader.Attributes, reader.SectionText()});
            } catch (const LauncherError &) {
                // Not an inventory this launcher can read; passed over as any unknown child.
            }
            continue;
        }
        for (;;) {
            try {
                const std::optional<ManifestAction> action = reader.NextAction();
                // What was passed over on the way belongs to the file packed last.
                PutPatches(manifest.Packed, reader.TakePatches());
                if (!action) {
                    break;
                }
                PutAction(manifest.Packed, *action);
            } catch (const LauncherError &error) {
                PutPatches(manifest.Packed, reader.TakePatches());
                // Reported when a walk comes to it: the actions before it are applied first.
                manifest.Packed.append(UnreadableTag);
                if (const auto said = reasons.constFind(error.Message); said != reasons.cend()) {
                    PutNumber(manifest.Packed, 0);
                    PutNumber(manifest.Packed, quint64(*said));
                } else {
                    reasons.insert(error.Message, manifest.Packed.size());
                    PutText(manifest.Packed, error.Message);
                }
            }
        }
    }
    while (!reader.Xml.AtEnd()) {
        reader.Xml.Next(); // whatever follows the root must be well-formed too
    }
    const QXmlStreamReader &xml = reader.Xml.Reader();
    if (xml.hasError()) {
        ThrowInvalid(xml, xml.errorString());
    }
    return manifest;
}

ManifestSections Manifest::Sections() const {
    return ManifestSections(Packed, RootAttributes, Signed);
}

char ManifestSections::PeekTag() const {
    return At < Packed.size() ? Packed.at(At) : '\0';
}

quint64 ManifestSections::TakeNumber() {
    quint64 value = 0;
    for (int shift = 0; At < Packed.size(); shift += 7) {
        const auto byte = quint8(Packed.at(At++));
        value |= quint64(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    return value;
}

QString ManifestSections::TakeText() {
    const auto size = qsizetype(TakeNumber());
    const QString text = Utf8Text(QByteArrayView(Packed.constData() + At, size));
    At += size;
    return text;
}

bool ManifestSections::NextSection() {
    while (InSection && NextActionRecord()) {
    }
    InSection = false;
    Name.clear();
    Attributes.clear();
    if (PeekTag() != SectionTag) {
        return false;
    }
    ++At;
    Name = TakeText();
    const quint64 count = TakeNumber();
    for (quint64 i = 0; i < count; ++i) {
        QString name = TakeText();
        Attributes.append({std::move(name), TakeText()});
    }
    InSection = true;
    return true;
}

QString ManifestSections::SectionAttribute(const QString &name) const {
    for (const auto &[attribute, value] : Attributes) {
        if (attribute == name) {
            return value;
        }
    }
    return {};
}

ManifestAction ManifestSections::TakeAction() {
    ManifestAction action;
    action.Type = ManifestAction::Kind(Packed.at(At++));
    action.Dir = TakeText();
    action.Url = TakeText();
    action.NewName = TakeText();
    action.Text = TakeText();
    action.SizeText = TakeText();
    if (Packed.at(At++) == DigestAsBytes) {
        action.Sha256Text = QString::fromLatin1(Packed.mid(At, DigestBytes).toHex());
        At += DigestBytes;
    } else {
        action.Sha256Text = TakeText();
    }
    return action;
}

PatchElement ManifestSections::TakePatch() {
    PatchElement patch;
    patch.Dir = TakeText();
    patch.Url = TakeText();
    patch.Text = TakeText();
    patch.Base = Packed.mid(At, DigestBytes);
    At += DigestBytes;
    patch.Size = qint64(TakeNumber());
    patch.Sha256 = Packed.mid(At, DigestBytes);
    At += DigestBytes;
    return patch;
}

bool ManifestSections::NextActionRecord() {
    const char tag = PeekTag();
    if (tag == PatchTag) {
        ++At;
        (void)TakePatch();
        return true;
    }
    if (tag == ActionTag) {
        ++At;
        (void)TakeAction();
        return true;
    }
    if (tag == UnreadableTag) {
        ++At;
        (void)TakeReason();
        return true;
    }
    return false;
}

QString ManifestSections::TakeReason() {
    const qsizetype record = At;
    if (TakeNumber() != 0) {
        At = record;
        return TakeText();
    }
    const auto said = qsizetype(TakeNumber());
    const qsizetype after = At;
    At = said;
    const QString reason = TakeText();
    At = after;
    return reason;
}

std::optional<ManifestAction> ManifestSections::NextAction() {
    if (!InSection) {
        return std::nullopt;
    }
    while (PeekTag() == PatchTag) { // only ever packed after their file; passed over elsewhere
        ++At;
        (void)TakePatch();
    }
    const char tag = PeekTag();
    if (tag == UnreadableTag) {
        ++At;
        throw LauncherError(TakeReason());
    }
    if (tag != ActionTag) {
        InSection = false;
        return std::nullopt;
    }
    ++At;
    ManifestAction action = TakeAction();
    action.Facts = FactsOf(action.SizeText, action.Sha256Text);
    while (PeekTag() == PatchTag) {
        ++At;
        action.Patches.push_back(TakePatch());
    }
    return action;
}

} // namespace vrx
