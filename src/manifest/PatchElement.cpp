#include "manifest/PatchElement.h"

#include "trust/Sha256.h"

#include <QRegularExpression>

namespace vrx {

namespace {

bool IsLowerHex64(const QString &text) {
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString PatchText(const QString &fileText) {
    return fileText + PatchNames::Suffix;
}

QList<std::pair<QString, QString>> PatchElement::Attributes() const {
    return {
        {PatchNames::Dir, Dir},
        {PatchNames::Base, QString::fromLatin1(Base.toHex())},
        {PatchNames::Size, QString::number(Size)},
        {PatchNames::Sha256, QString::fromLatin1(Sha256.toHex())},
        {PatchNames::Url, Url},
    };
}

std::optional<PatchElement> ReadPatchElement(const QString &dir, const QString &url,
                                             const QString &base, const QString &size,
                                             const QString &sha256, const QString &text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,18}$"));
    if (!IsLowerHex64(base) || !decimal.match(size).hasMatch()) {
        return std::nullopt;
    }
    PatchElement patch;
    patch.Sha256 = Sha256::FromHex(sha256);
    if (patch.Sha256.isEmpty()) {
        return std::nullopt;
    }
    patch.Base = QByteArray::fromHex(base.toLatin1());
    patch.Size = size.toLongLong();
    patch.Dir = dir;
    patch.Url = url;
    patch.Text = text;
    return patch;
}

bool PatchBelongsTo(const PatchElement &patch, const QString &fileDir, const QString &fileText) {
    return !fileText.isEmpty() && patch.Dir == fileDir && patch.Text == PatchText(fileText);
}

} // namespace vrx
