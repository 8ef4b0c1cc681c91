#pragma once

#include <QString>
#include <QXmlStreamReader>

namespace vrx::publish {

// Walks the elements right inside the root's children (the sections' actions and whatever
// stands beside them) in document order, with the section each lies in. Between two calls of
// Next, the caller may read the element through with Text.
class SectionWalk {
public:
    explicit SectionWalk(QXmlStreamReader &reader) : Reader(reader) {}

    // Moves to the start tag of the next element inside a section; false at the end (or on
    // the reader's error).
    bool Next() {
        while (!Reader.atEnd()) {
            const QXmlStreamReader::TokenType token = Reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --Depth;
            } else if (token == QXmlStreamReader::StartElement && ++Depth == 2) {
                SectionName = Reader.name().toString();
                SectionVer = Reader.attributes().value(QLatin1String("ver")).toString();
                ++Sections;
            } else if (token == QXmlStreamReader::StartElement && Depth == 3) {
                return true;
            }
        }
        return false;
    }

    // The current element's text, read to its end.
    QString Text(QXmlStreamReader::ReadElementTextBehaviour behaviour) {
        --Depth; // its end tag is read with it
        return Reader.readElementText(behaviour);
    }

    QString SectionName;
    QString SectionVer;
    int Sections = 0; // how many sections were entered so far

private:
    QXmlStreamReader &Reader;
    int Depth = 0;
};

} // namespace vrx::publish
