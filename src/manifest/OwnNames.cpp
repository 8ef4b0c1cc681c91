#include "manifest/OwnNames.h"

#include "core/Convert.h"

namespace vrx {

namespace {

QString WithoutTrailingDotsAndBlanks(QString name) {
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) {
        name.chop(1);
    }
    return name;
}

} // namespace

bool IsSameName(NameRule rule, const QString &a, const QString &b) {
    if (a == b) {
        return true;
    }
    if (rule == NameRule::Exact) {
        return false;
    }
    const QString left = WithoutTrailingDotsAndBlanks(a);
    const QString right = WithoutTrailingDotsAndBlanks(b);
    return left.toUpper() == right.toUpper() || left.toCaseFolded() == right.toCaseFolded();
}

bool IsSameName(NameRule rule, const QByteArray &a, const QByteArray &b) {
    if (rule == NameRule::Exact) {
        return a == b;
    }
    return IsSameName(rule, Utf8Text(a), Utf8Text(b));
}

} // namespace vrx
