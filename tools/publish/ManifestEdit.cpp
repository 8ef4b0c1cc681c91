#include "publish/ManifestEdit.h"

#include <QDateTime>

#include "publish/Cli.h"
#include "trust/PublicKey.h"

#include <QList>

#include <algorithm>

namespace vrx::publish {

namespace {

struct Edit {
    qsizetype From = 0;
    qsizetype To = 0; // the text in [From, To) gives way to Replacement
    QString Replacement;
};

bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The stamp's attributes in the root's start tag: each value replaced, or the attribute added
// after the last one there (all that are added, in one edit, in the stamp's order). The tag is
// well-formed, so its attributes are name, "=", and a quoted value that cannot hold its own
// quote.
QList<Edit> StampEdits(const ManifestDocument &document, const RootStamp &stamp) {
    QList<std::pair<QString, QString>> wanted;
    if (stamp.Expires) {
        wanted.append({QStringLiteral("expires"), *stamp.Expires});
    }
    if (!stamp.KeyId.isEmpty()) {
        wanted.append({QString(KeyIdAttribute), stamp.KeyId});
    }
    const QString &text = document.Text;
    qsizetype at = document.RootTagStart + 1 + document.RootName.size();
    qsizetype afterLast = at;
    const qsizetype tagEnd = document.RootTagEnd - 1;
    const auto skipSpace = [&] {
        while (at < tagEnd && IsXmlSpace(text.at(at))) {
            ++at;
        }
    };
    QList<Edit> edits;
    while (true) {
        skipSpace();
        if (at >= tagEnd || text.at(at) == u'/' || text.at(at) == u'>') {
            break;
        }
        const qsizetype nameStart = at;
        while (at < tagEnd && text.at(at) != u'=' && !IsXmlSpace(text.at(at))) {
            ++at;
        }
        const QString name = text.mid(nameStart, at - nameStart);
        skipSpace();
        ++at; // "="
        skipSpace();
        const QChar quote = text.at(at);
        const qsizetype valueStart = at + 1;
        const qsizetype valueEnd = text.indexOf(quote, valueStart);
        if (valueEnd < 0 || valueEnd >= tagEnd) {
            throw Failure(QStringLiteral("vrxupdate.xml: cannot read its root tag"));
        }
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            if (wanted.at(i).first == name) {
                edits << Edit{valueStart, valueEnd, wanted.at(i).second};
                wanted.removeAt(i);
                break;
            }
        }
        at = afterLast = valueEnd + 1;
    }
    QString added;
    for (const auto &[name, value] : wanted) {
        added += QStringLiteral(" %1='%2'").arg(name, value);
    }
    if (!added.isEmpty()) {
        edits << Edit{afterLast, afterLast, added};
    }
    return edits;
}

// The new section starts a line of its own just before the root's end tag; when other
// markup shares that line, the section starts a new line after it.
Edit SectionEdit(const ManifestDocument &document, const QString &section) {
    const QString &text = document.Text;
    const qsizetype lineStart = text.lastIndexOf(u'\n', document.RootEndTag - 1) + 1;
    const QStringView before = QStringView(text).mid(lineStart, document.RootEndTag - lineStart);
    if (lineStart > 0 && std::all_of(before.begin(), before.end(), IsXmlSpace)) {
        return {lineStart, lineStart, section};
    }
    const QString newline = document.Layout().Newline;
    return {document.RootEndTag, document.RootEndTag, newline + section};
}

Edit LastVerEdit(const ManifestDocument &document, qint32 lastVer) {
    const QString number = QString::number(lastVer);
    if (document.LastVerEmptyTag) {
        return {document.LastVerStart, document.LastVerContent,
                QStringLiteral("<lastver>%1</lastver>").arg(number)};
    }
    return {document.LastVerContent, document.LastVerContentEnd, number};
}

// Makes the edits from the back, so that each leaves the places of the others where they were.
QByteArray ApplyEdits(const ManifestDocument &document, QList<Edit> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const Edit &a, const Edit &b) { return a.From > b.From; });
    QString text = document.Text;
    for (const Edit &edit : edits) {
        text.replace(edit.From, edit.To - edit.From, edit.Replacement);
    }
    const std::optional<QByteArray> encoded = document.Encode(text);
    if (!encoded) {
        throw Failure(QStringLiteral("vrxupdate.xml: the new text cannot be written in %1")
                          .arg(document.Encoding));
    }
    return document.Bom + *encoded;
}

} // namespace

QByteArray ComposeRelease(const ManifestDocument &document, const QString &section, qint32 lastVer,
                          const RootStamp &stamp, const QList<TextRange> &removals) {
    QList<Edit> edits{LastVerEdit(document, lastVer), SectionEdit(document, section)};
    for (const TextRange &removal : removals) {
        edits << Edit{removal.From, removal.To, QString()};
    }
    edits << StampEdits(document, stamp);
    return ApplyEdits(document, edits);
}

QByteArray ComposeInserts(const ManifestDocument &document, const QList<TextInsert> &inserts,
                          const RootStamp &stamp) {
    QList<Edit> edits;
    for (const TextInsert &insert : inserts) {
        edits << Edit{insert.At, insert.At, insert.Text};
    }
    edits << StampEdits(document, stamp);
    return ApplyEdits(document, edits);
}

QByteArray ComposeStamp(const ManifestDocument &document, const RootStamp &stamp) {
    return ApplyEdits(document, StampEdits(document, stamp));
}

QString ExpiryFromNow(qint64 days) {
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate);
}

} // namespace vrx::publish
