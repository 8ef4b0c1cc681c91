#include "platform/MeetingPlace.h"

#include "platform/Folder.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx::meeting {

namespace {

// A folder of the user's alone: a real folder (no link), the user's own, closed to others.
Status CheckPrivate(const QByteArray &path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return Failure{QStringLiteral("%1 (%2)").arg(DecodedName(path), SystemMessage(errno))};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return Failure{DecodedName(path) + QStringLiteral(" is not a folder of this user's alone")};
    }
    return {};
}

Status MakePrivate(const QByteArray &path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return Failure{QStringLiteral("%1 (%2)").arg(DecodedName(path), SystemMessage(errno))};
    }
    return CheckPrivate(path);
}

// The session's runtime folder when the system gives one (it is the user's alone by rule, but
// is checked all the same), else a folder of the launcher's own in the temporary folder. In a
// shared temporary folder another user may have made that folder first: it is then refused.
Result<QByteArray> UserBase() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && CheckPrivate(runtime)) {
        const QByteArray base = runtime + "/vrx-launcher";
        if (const Status made = MakePrivate(base); !made) {
            return Failure{made.Error()};
        }
        return base;
    }
    QByteArray temporary = qgetenv("TMPDIR");
    if (!temporary.startsWith('/')) {
        temporary = "/tmp";
    }
    const QByteArray base = temporary + "/vrx-launcher-" + QByteArray::number(::getuid());
    if (const Status made = MakePrivate(base); !made) {
        return Failure{made.Error()};
    }
    return base;
}

} // namespace

QByteArray UserIdentity() {
    return "uid " + QByteArray::number(::getuid());
}

Result<QString> PrivateFolder(const QString &name) {
    const Result<QByteArray> base = UserBase();
    if (!base) {
        return Failure{base.Error()};
    }
    const QByteArray folder = *base + '/' + NativeName(name);
    if (const Status made = MakePrivate(folder); !made) {
        return Failure{made.Error()};
    }
    return DecodedName(folder) + u'/';
}

QString ServerName(const QString &lockFolder, const QString &) {
    return lockFolder + QStringLiteral("socket");
}

} // namespace vrx::meeting
