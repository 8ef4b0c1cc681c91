/*
 * Classifies a game path by splitting it at slashes and comparing its names, ignoring case, with
 * the launcher's own. The byte forms decode UTF-8 and hand over to the QString forms, except that
 * an exact comparison stays on the raw bytes.
 */
#include "manifest/OwnNames.h"

#include "core/Convert.h"

#include <QStringList>

namespace vrx {

namespace {

// A name of dots and blanks alone ends up empty, so "." and ".." compare as the same when case is
// ignored.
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

OwnPath OwnPathOf(const QString &gamePath) {
    const QStringList names = gamePath.split(u'/', Qt::SkipEmptyParts);
    const auto is = [](const QString &name, const QByteArray &own) {
        return IsSameName(NameRule::IgnoringCase, name, QString::fromLatin1(own));
    };
    if (names.size() == 1) {
        // Tested before KeptAtRoot, which also lists this name and would make it Kept.
        if (is(names[0], OwnNames::Launcher)) {
            return OwnPath::Launcher;
        }
        for (const QByteArray &own : OwnNames::KeptAtRoot) {
            if (is(names[0], own)) {
                return OwnPath::Kept;
            }
        }
        if (is(names[0], OwnNames::SettingsFolder)) {
            return OwnPath::SettingsFolder;
        }
    }
    // Depth counts: "basevrx//vrxsetup.ini" still has two names and matches,
    // "maps/basevrx/vrxsetup.ini" has three and gives None.
    if (names.size() == 2 && is(names[0], OwnNames::SettingsFolder) &&
        is(names[1], OwnNames::Settings)) {
        return OwnPath::Settings;
    }
    return OwnPath::None;
}

OwnPath OwnPathOf(QByteArrayView gamePath) {
    return OwnPathOf(Utf8Text(gamePath.toByteArray()));
}

bool IsSameName(NameRule rule, const QByteArray &a, const QByteArray &b) {
    if (rule == NameRule::Exact) {
        return a == b;
    }
    return IsSameName(rule, Utf8Text(a), Utf8Text(b));
}

} // namespace vrx
