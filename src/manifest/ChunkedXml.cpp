#include "manifest/ChunkedXml.h"

#include "platform/TextEncoding.h"

#include <QString>
#include <QStringDecoder>

namespace vrx {

namespace {

constexpr qsizetype Piece = 64 * 1024;
// Far above any name, number or action a manifest holds; far below what would weigh.
constexpr qsizetype LongestPart = 64 * 1024;
// A manifest is root, section, action; a little room beyond that for what servers add.
constexpr qint64 MaxDepth = 16;

} // namespace

QByteArray ChunkedXml::Readable(const QByteArray &body) {
    // <?xml version="1.0" encoding="windows-1251"?>: the encoding's value, and where it stands.
    if (!body.startsWith("<?xml")) {
        return body;
    }
    const qsizetype end = body.indexOf("?>");
    const qsizetype key = body.indexOf("encoding", 5);
    if (end < 0 || end > LongestPart || key < 0 || key > end) {
        return body;
    }
    qsizetype at = key + 8;
    while (at < end && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' ||
                        body[at] == '\n' || body[at] == '=')) {
        ++at;
    }
    const char quote = at < end ? body[at] : 0;
    const qsizetype close = quote == '"' || quote == '\'' ? body.indexOf(quote, at + 1) : -1;
    if (close < 0 || close > end) {
        return body;
    }
    const QString encoding = QString::fromLatin1(body.mid(at + 1, close - at - 1));
    if (QStringDecoder(encoding.toLatin1().constData()).isValid()) {
        return body; // the parser's own codecs read it, piece by piece
    }
    const std::optional<QString> text = DecodeText(body.mid(close + 1), encoding);
    if (!text) {
        return body; // the parser reports the unknown encoding
    }
    return body.left(at + 1) + "UTF-8" + body.mid(close, 1) + text->toUtf8();
}

QXmlStreamReader::TokenType ChunkedXml::Next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = Xml.readNext();
        if (token == QXmlStreamReader::Invalid &&
            Xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Offset < Body.size()) {
            Xml.addData(Body.mid(Offset, Piece));
            Offset += Piece;
            continue;
        }
        if (token == QXmlStreamReader::StartElement && ++Depth > MaxDepth) {
            Xml.raiseError(QStringLiteral("elements nested deeper than %1 levels").arg(MaxDepth));
            Ended = true;
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::EndElement) {
            --Depth;
        }
        Ended = token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument;
        return token;
    }
}

void ChunkedXml::SkipElement() {
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = Next();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) {
            return;
        }
    }
}

Status CheckPartLengths(const QByteArray &body) {
    // Markup starts at "<", which neither text nor an attribute value may hold, so the distance
    // from one "<" to the next bounds both. Only comments and character data may hold a "<";
    // they are measured to their own ends.
    const auto tooLong = [](qsizetype at) {
        return Failure{
            QStringLiteral("a part longer than %1 bytes at byte %2").arg(LongestPart).arg(at)};
    };
    const auto nextMarkup = [&body](qsizetype from) {
        const qsizetype next = body.indexOf('<', from);
        return next < 0 ? body.size() : next;
    };
    qsizetype at = nextMarkup(0);
    if (at > LongestPart) {
        return tooLong(0);
    }
    while (at < body.size()) {
        qsizetype partEnd = -1;
        for (const auto &[open, close] : {std::pair{"<!--", "-->"}, {"<![CDATA[", "]]>"}}) {
            if (body.mid(at, qsizetype(qstrlen(open))) == open) {
                const qsizetype closeAt = body.indexOf(close, at);
                partEnd = closeAt < 0 ? body.size() : closeAt + qsizetype(qstrlen(close));
            }
        }
        if (partEnd < 0) {
            partEnd = nextMarkup(at + 1); // a tag and the text after it
        } else if (nextMarkup(partEnd) - partEnd > LongestPart) {
            return tooLong(partEnd); // the text after the comment or character data
        }
        if (partEnd - at > LongestPart) {
            return tooLong(at);
        }
        at = nextMarkup(partEnd);
    }
    return {};
}

} // namespace vrx
