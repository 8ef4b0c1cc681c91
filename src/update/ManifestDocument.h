#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace vrx {

// The parsed update manifest. Tag is 1 only once a manifest has been parsed.
// Releasing it only marks it inactive: sections already taken out of it stay
// readable until the update pass ends, as the pass relies on.
class ManifestDocument {
public:
    // Parses a manifest body; the encoding comes from the document's own declaration.
    // Throws LauncherError when the body is not well-formed XML.
    void Load(const QByteArray &body);

    QDomElement DocumentElement() const { return Document.documentElement(); }
    bool IsActive() const { return Active; }
    void SetInactive() { Active = false; }

    int Tag = 0;

private:
    QDomDocument Document;
    bool Active = false;
};

// The text of an element: empty without content, the one text or character-data
// node otherwise. Any other content throws LauncherError.
QString ElementText(const QDomElement &element);

} // namespace vrx
