#include "platform/TextEncoding.h"

#include "platform/WinFiles.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vrx {

namespace {

// The code page a name stands for, 0 when none is known.
UINT CodePage(const QString &encoding) {
    const QString name = encoding.trimmed().toLower().replace(u'_', u'-');
    const auto number = [](QStringView digits) {
        bool ok = false;
        const uint value = digits.toUInt(&ok);
        return ok && value > 0 && value < 65536 ? UINT(value) : 0u;
    };
    for (const char *prefix : {"windows-", "cp", "ibm", "x-cp", "ms"}) {
        if (name.startsWith(QLatin1String(prefix))) {
            if (const UINT page = number(QStringView(name).mid(qsizetype(strlen(prefix))))) {
                return page;
            }
        }
    }
    if (name.startsWith(QLatin1String("iso-8859-"))) {
        const UINT part = number(QStringView(name).mid(9));
        return part >= 1 && part <= 15 ? 28590 + part : 0;
    }
    static const struct {
        const char *Name;
        UINT Page;
    } named[] = {
        {"koi8-r", 20866},    {"koi8-u", 21866}, {"us-ascii", 20127}, {"ascii", 20127},
        {"shift-jis", 932},   {"sjis", 932},     {"gbk", 936},        {"gb2312", 936},
        {"big5", 950},        {"euc-kr", 949},   {"euc-jp", 20932},   {"mac", 10000},
        {"macintosh", 10000},
    };
    for (const auto &entry : named) {
        if (name == QLatin1String(entry.Name)) {
            return entry.Page;
        }
    }
    return 0;
}

} // namespace

std::optional<QString> DecodeText(const QByteArray &bytes, const QString &encoding) {
    // UTF-8, UTF-16, UTF-32 and Latin-1 as Qt reads them everywhere.
    // A U+FEFF at the start is a character of the text like any other: the callers take a
    // byte-order mark off the file themselves, and a name may begin with one.
    QStringDecoder decoder(encoding.toLatin1().constData(),
                           QStringDecoder::Flag::ConvertInitialBom);
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
    }
    const UINT page = CodePage(encoding);
    if (page == 0 || !IsValidCodePage(page)) {
        return std::nullopt;
    }
    if (bytes.isEmpty()) {
        return QString();
    }
    const int size = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.constData(),
                                         int(bytes.size()), nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                        wide.data(), size);
    return QString::fromStdWString(wide);
}

std::optional<QByteArray> EncodeText(const QString &text, const QString &encoding) {
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (encoder.isValid()) {
        QByteArray bytes = encoder.encode(text);
        return encoder.hasError() ? std::nullopt : std::optional<QByteArray>(bytes);
    }
    const UINT page = CodePage(encoding);
    if (page == 0 || !IsValidCodePage(page)) {
        return std::nullopt;
    }
    if (text.isEmpty()) {
        return QByteArray();
    }
    const std::wstring wide = text.toStdWString();
    BOOL replaced = FALSE;
    const int size = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()),
                                         nullptr, 0, nullptr, &replaced);
    if (size <= 0 || replaced) {
        return std::nullopt;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()), bytes.data(),
                        size, nullptr, &replaced);
    if (replaced) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vrx
