#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>

namespace vrx::test {

TestHome::TestHome() : Dir(QDir::tempPath() + QStringLiteral("/vrx-home-XXXXXX")) {}

QProcessEnvironment TestHome::Environment(const QString &display) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_DIRS",
                             "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), Path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
#ifdef Q_OS_WIN
    // A Windows program always has a desktop to show its boxes on, and under Wine nobody
    // would close them: no display here means Qt's offscreen platform.
    else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
#endif
    return environment;
}

QString BuiltLauncher() {
    const QString built = qEnvironmentVariable("VRX_LAUNCHER_EXE");
    return QFileInfo(built).isExecutable() ? built : QString();
}

} // namespace vrx::test
