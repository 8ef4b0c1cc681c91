#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace vrx {

// An XML reader over a body that is handed to the parser a piece at a time, so the parser never
// holds more than a piece of it (given the whole body at once, it would decode all of it into
// one string first). Elements nested deeper than any manifest needs end the document with an
// error where they start.
class ChunkedXml {
public:
    explicit ChunkedXml(const QByteArray &body) : Body(Readable(body)) {}

    QXmlStreamReader::TokenType Next();
    // After the end of the document, or an error.
    bool AtEnd() const { return Ended; }
    // From the start of an element (or inside one, between its children) to its end.
    void SkipElement();

    QXmlStreamReader &Reader() { return Xml; }
    const QXmlStreamReader &Reader() const { return Xml; }

private:
    // The body in an encoding the parser can read: as it is, unless it declares one that
    // Qt's own codecs do not know here, when it is converted to UTF-8 first.
    static QByteArray Readable(const QByteArray &body);

    const QByteArray Body;
    qsizetype Offset = 0;
    qint64 Depth = 0;
    bool Ended = false;
    QXmlStreamReader Xml;
};

// Fails when the raw bytes already rule out a manifest, before any parser sees them: a text, a
// tag, a comment or a character-data section longer than any manifest needs. Any of them would
// be held by the parser whole, so a hostile one would cost memory in proportion to the body.
Status CheckPartLengths(const QByteArray &body);

} // namespace vrx
