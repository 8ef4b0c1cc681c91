#include "publish/SectionText.h"

namespace vrx::publish {

namespace {

// Values go between single quotes. Tabs and line breaks would be read back as blanks in an
// attribute, so they go in as references too, though release refuses names that hold them.
QString Escaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'\'':
            out += QLatin1String("&apos;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            out += QStringLiteral("&#%1;").arg(c.unicode());
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString Attribute(const QString &name, const QString &value) {
    return QStringLiteral(" %1='%2'").arg(name, Escaped(value));
}

QString Attribute(const char *name, const QString &value) {
    return Attribute(QLatin1String(name), value);
}

QString ActionLine(const PlannedAction &action) {
    QString attributes = Attribute("dir", action.Dir);
    if (action.Type == ManifestAction::Kind::File) {
        attributes += Attribute("url", action.Url);
        attributes += Attribute("size", QString::number(action.Size));
        attributes += Attribute("sha256", QString::fromLatin1(action.Sha256Hex));
    }
    const QString element = ActionElementName(action.Type);
    return QStringLiteral("<%1%2>%3</%1>").arg(element, attributes, Escaped(action.Name));
}

QString PatchLine(const PatchElement &patch) {
    QString attributes;
    for (const auto &[name, value] : patch.Attributes()) {
        attributes += Attribute(name, value);
    }
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(PatchNames::Element, attributes, Escaped(patch.Text));
}

} // namespace

QString ManifestDir(const QString &relativeFolder) {
    return relativeFolder.isEmpty() ? QString()
                                    : QString(relativeFolder).replace(u'/', u'\\') + u'\\';
}

QString ActionElementName(ManifestAction::Kind kind) {
    using Kind = ManifestAction::Kind;
    switch (kind) {
    case Kind::File:
        return QStringLiteral("file");
    case Kind::Delete:
        return QStringLiteral("delete");
    case Kind::Rename:
        return QStringLiteral("rename");
    case Kind::Crdir:
        return QStringLiteral("crdir");
    case Kind::Rendir:
        return QStringLiteral("rendir");
    case Kind::Remdir:
        return QStringLiteral("remdir");
    }
    return {};
}

QString InventoryXml(const InventoryFacts &inventory, const TextLayout &layout) {
    const QString attributes = Attribute("ver", QString::number(inventory.Ver)) +
                               Attribute("size", QString::number(inventory.Size)) +
                               Attribute("sha256", QString::fromLatin1(inventory.Sha256Hex)) +
                               Attribute("url", inventory.Url);
    return layout.Indent +
           QStringLiteral("<inventory%1>%2</inventory>").arg(attributes, Escaped(inventory.Name)) +
           layout.Newline;
}

QString SectionXml(qint32 ver, const QList<PlannedAction> &actions, const TextLayout &layout) {
    const QString actionIndent =
        layout.Indent + (layout.Indent.isEmpty() ? QStringLiteral("  ") : layout.Indent);
    QString text = layout.Indent + QStringLiteral("<files ver='%1'>").arg(ver) + layout.Newline;
    for (const PlannedAction &action : actions) {
        text += actionIndent + ActionLine(action) + layout.Newline;
        if (action.Patch) {
            text += actionIndent + PatchLine(*action.Patch) + layout.Newline;
        }
    }
    text += layout.Indent + QStringLiteral("</files>") + layout.Newline;
    return text;
}

} // namespace vrx::publish
