#include "publish/ManifestDocument.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "manifest/ManifestReader.h"
#include "platform/TextEncoding.h"
#include "publish/Cli.h"
#include "trust/PublicKey.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace vrx::publish {

namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

[[noreturn]] void Refuse(const QString &reason) {
    throw Failure(QStringLiteral("vrxupdate.xml: ") + reason);
}

// The text and encoding, with the guarantee the edits rely on: encoding the text again
// gives back the bytes it came from.
void Decode(const QByteArray &bytes, const QString &declared, ManifestDocument &document) {
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")) {
        Refuse(QStringLiteral("UTF-16 and UTF-32 manifests cannot be edited; save it as UTF-8"));
    }
    document.Bom = bytes.startsWith(Utf8Bom) ? Utf8Bom : QByteArray();
    document.Encoding = declared.isEmpty() ? QStringLiteral("UTF-8") : declared;
    const std::optional<QByteArray> probe = EncodeText(QStringLiteral("<?xml"), document.Encoding);
    if (!probe || *probe != "<?xml") {
        Refuse(QStringLiteral("its encoding %1 cannot be edited").arg(document.Encoding));
    }
    const QByteArray body = bytes.mid(document.Bom.size());
    const std::optional<QString> text = DecodeText(body, document.Encoding);
    if (!text || document.Encode(*text) != body) {
        Refuse(QStringLiteral("its bytes are not all valid %1").arg(document.Encoding));
    }
    document.Text = *text;
}

// The encoding the XML declaration names; empty without a declaration. Read from the
// declaration's own ASCII bytes, so a name this system's XML reader cannot decode by itself (a
// Windows build has no windows-1251 of Qt's own) is still found.
QString DeclaredEncoding(const QByteArray &bytes) {
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    const QByteArray head = bytes.mid(bytes.startsWith(Utf8Bom) ? Utf8Bom.size() : 0, 256);
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(head));
    return match.captured(1);
}

// Finds the places of the edits. The reader's offsets count decoded characters, just past the
// token read; a start or end tag holds no "<" of its own, so the tag starts at the last one
// before that offset.
void Locate(ManifestDocument &document) {
    // The decoded text, so the offsets are the text's own whatever the file's encoding.
    QXmlStreamReader reader(document.Text);
    const QString &text = document.Text;
    int depth = 0;
    bool inLastVer = false;
    bool lastVerFound = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype offset = reader.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                document.RootName = reader.qualifiedName().toString();
                document.RootTagEnd = offset;
                document.RootTagStart = text.lastIndexOf(u'<', offset - 1);
            } else if (depth == 2 && !lastVerFound &&
                       reader.qualifiedName() == QLatin1String("lastver")) {
                lastVerFound = inLastVer = true;
                document.LastVerContent = offset;
                document.LastVerStart = text.lastIndexOf(u'<', offset - 1);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && inLastVer) {
                inLastVer = false;
                document.LastVerEmptyTag = offset == document.LastVerContent;
                document.LastVerContentEnd = document.LastVerEmptyTag
                                                 ? document.LastVerContent
                                                 : text.lastIndexOf(u'<', offset - 1);
            } else if (depth == 1) {
                document.RootEndTag = text.lastIndexOf(u'<', offset - 1);
            }
            --depth;
        }
    }
    if (!lastVerFound) {
        Refuse(QStringLiteral("it has no lastver; give it one by hand first"));
    }
    // The offsets are only trusted where they land on the markup they should.
    const auto at = [&text](qsizetype index, const QString &expected) {
        return index >= 0 && QStringView(text).mid(index).startsWith(expected);
    };
    if (!at(document.RootTagStart, QStringLiteral("<") + document.RootName) ||
        !at(document.RootTagEnd - 1, QStringLiteral(">")) ||
        !at(document.LastVerStart, QStringLiteral("<lastver")) ||
        !at(document.LastVerContent - 1, QStringLiteral(">")) ||
        (!document.LastVerEmptyTag &&
         !at(document.LastVerContentEnd, QStringLiteral("</lastver"))) ||
        !at(document.RootEndTag, QStringLiteral("</") + document.RootName) ||
        document.RootEndTag <= document.RootTagEnd) {
        Refuse(QStringLiteral("cannot find its root and lastver tags in its text"));
    }
}

// The numbers, through the launcher's own reader and number rules.
void ReadNumbers(const QByteArray &bytes, ManifestDocument &document) {
    ManifestReader reader(bytes);
    document.Expires = reader.RootAttribute(QStringLiteral("expires"));
    document.KeyId = reader.RootAttribute(QString(KeyIdAttribute));
    bool lastVerSeen = false;
    while (reader.NextSection()) {
        const QString name = reader.SectionName();
        if (name == QLatin1String("lastver") && !lastVerSeen) {
            lastVerSeen = true;
            const QString text = reader.SectionText();
            const auto value = TryStrToInt(text);
            if (!value) {
                Refuse(QStringLiteral("its lastver '%1' is not a number launchers can read")
                           .arg(text));
            }
            document.LastVer = *value;
        } else if (name == QLatin1String("files")) {
            const QString ver = reader.SectionAttribute(QStringLiteral("ver"));
            const auto value = TryStrToInt(ver);
            if (!value) {
                Refuse(QStringLiteral("a files section's ver '%1' is not a number launchers "
                                      "can read")
                           .arg(ver));
            }
            document.HighestFilesVer = qMax(document.HighestFilesVer.value_or(*value), *value);
        }
    }
}

} // namespace

TextLayout ManifestDocument::Layout() const {
    TextLayout layout;
    layout.Newline =
        Text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const qsizetype lineStart = Text.lastIndexOf(u'\n', LastVerStart - 1) + 1;
    const QString before = Text.mid(lineStart, LastVerStart - lineStart);
    const bool blank =
        std::all_of(before.begin(), before.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    layout.Indent = blank && lineStart > 0 ? before : QStringLiteral("  ");
    return layout;
}

std::optional<QByteArray> ManifestDocument::Encode(const QString &text) const {
    const std::optional<QByteArray> bytes = EncodeText(text, Encoding);
    if (!bytes || DecodeText(*bytes, Encoding) != text) {
        return std::nullopt;
    }
    return bytes;
}

ManifestDocument ReadManifest(const QByteArray &bytes) {
    try {
        CheckManifest(bytes);
        ManifestDocument document;
        document.Bytes = bytes;
        Decode(bytes, DeclaredEncoding(bytes), document);
        Locate(document);
        ReadNumbers(bytes, document);
        return document;
    } catch (const LauncherError &error) {
        Refuse(error.Message);
    }
}

ManifestDocument FreshManifest() {
    return ReadManifest(QByteArrayLiteral("<?xml version='1.0'?>\n"
                                          "<update>\n"
                                          "  <lastver>33</lastver>\n"
                                          "</update>\n"));
}

} // namespace vrx::publish
