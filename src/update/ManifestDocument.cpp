#include "update/ManifestDocument.h"

#include "app/LauncherError.h"

namespace vrx {

void ManifestDocument::Load(const QByteArray &body) {
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(body, &message, &line, &column)) {
        Active = false;
        throw LauncherError(QStringLiteral("Invalid XML: %1 (line %2, column %3)")
                                .arg(message)
                                .arg(line)
                                .arg(column));
    }
    Document = parsed;
    Active = true;
}

QString ElementText(const QDomElement &element) {
    const QDomNodeList children = element.childNodes();
    if (children.isEmpty()) {
        return {};
    }
    if (children.size() == 1) {
        const QDomNode child = children.at(0);
        if (child.isText() || child.isCDATASection()) {
            return child.nodeValue();
        }
    }
    throw LauncherError(
        QStringLiteral("Element \"%1\" does not hold a single text").arg(element.nodeName()));
}

} // namespace vrx
