#pragma once

#include "manifest/PatchElement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// A patch element of a manifest section, where it stands in the manifest's decoded text and
// what launchers make of it.
struct PatchPlace {
    QString Section; // the section's name and ver as written: "files 36"
    QString SectionName;
    QString SectionVer;
    QString Dir, Base, Size, Sha256, Url, Text; // as written
    std::optional<PatchElement> Element;        // nothing: launchers pass it over as malformed
    // The "file" element before it in its section with no other action between, if any: the
    // one it may belong to.
    std::optional<std::pair<QString, QString>> File; // its dir and text
    qsizetype From = 0;                              // its "<" in the text ...
    qsizetype To = 0;                                // ... and just past its end

    // Launchers use it: well-formed, and it belongs to the file before it.
    bool IsUsed() const {
        return Element && File && PatchBelongsTo(*Element, File->first, File->second);
    }
};

// Every patch element in a section of the manifest's text, in document order. Throws Failure
// when the text is not well-formed.
QList<PatchPlace> FindPatches(const QString &manifestText);
// The same from the manifest's bytes, in whatever encoding they declare; From and To are 0.
QList<PatchPlace> FindPatches(const QByteArray &manifest);

} // namespace vrx::publish
