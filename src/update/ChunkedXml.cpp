#include "update/ChunkedXml.h"

#include <QString>

namespace vrx {

namespace {

constexpr qsizetype Piece = 64 * 1024;
// Far above any name, number or action a manifest holds; far below what would weigh.
constexpr qsizetype LongestPart = 64 * 1024;
// A manifest is root, section, action; a little room beyond that for what servers add.
constexpr qint64 MaxDepth = 16;

} // namespace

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
