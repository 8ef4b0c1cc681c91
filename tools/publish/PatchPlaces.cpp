#include "publish/PatchPlaces.h"

#include "publish/Cli.h"
#include "publish/ManifestDocument.h"
#include "publish/SectionWalk.h"

#include <QXmlStreamReader>

#include <optional>

namespace vrx::publish {

namespace {

bool IsOtherAction(QStringView name) {
    for (const char *action : {"delete", "rename", "crdir", "rendir", "remdir"}) {
        if (name == QLatin1String(action)) {
            return true;
        }
    }
    return false;
}

// `text`: the decoded text the reader reads, for the places; null when it reads bytes.
QList<PatchPlace> Walk(QXmlStreamReader &reader, const QString *text) {
    QList<PatchPlace> places;
    SectionWalk walk(reader);
    int section = 0;
    std::optional<std::pair<QString, QString>> file;
    while (walk.Next()) {
        if (walk.Sections != section) {
            section = walk.Sections;
            file.reset();
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        const auto value = [&attributes](const QString &name) {
            return attributes.value(name).toString();
        };
        const qsizetype start = text ? text->lastIndexOf(u'<', reader.characterOffset() - 1) : 0;
        const QStringView name = reader.name();
        if (IsOtherAction(name)) {
            file.reset(); // a patch belongs to the file right before it, no action between
        } else if (name == QLatin1String("file")) {
            file.emplace(value(QStringLiteral("dir")),
                         walk.Text(QXmlStreamReader::SkipChildElements));
        } else if (name == PatchNames::Element) {
            PatchPlace place;
            place.Section = walk.SectionName + u' ' + walk.SectionVer;
            place.SectionName = walk.SectionName;
            place.SectionVer = walk.SectionVer;
            place.Dir = value(PatchNames::Dir);
            place.Base = value(PatchNames::Base);
            place.Size = value(PatchNames::Size);
            place.Sha256 = value(PatchNames::Sha256);
            place.Url = value(PatchNames::Url);
            place.Text = walk.Text(QXmlStreamReader::SkipChildElements);
            place.Element = ReadPatchElement(place.Dir, place.Url, place.Base, place.Size,
                                             place.Sha256, place.Text);
            place.File = file;
            place.From = start;
            place.To = text ? reader.characterOffset() : 0;
            places << place;
        }
    }
    if (reader.hasError()) {
        throw Failure(QStringLiteral("vrxupdate.xml: ") + reader.errorString());
    }
    return places;
}

} // namespace

QList<PatchPlace> FindPatches(const QString &manifestText) {
    QXmlStreamReader reader(manifestText);
    return Walk(reader, &manifestText);
}

QList<PatchPlace> FindPatches(const QByteArray &manifest) {
    // Decoded by the system's rule first, as the launcher decodes it: Qt's reader has no
    // windows-1251 of its own in a Windows build. A manifest that rule cannot edit (UTF-16)
    // is still read by Qt's reader, which decodes those itself.
    std::optional<QString> text;
    try {
        text = ReadManifest(manifest).Text;
    } catch (const Failure &) {
    }
    if (text) {
        return FindPatches(*text);
    }
    QXmlStreamReader reader(manifest);
    return Walk(reader, nullptr);
}

} // namespace vrx::publish
