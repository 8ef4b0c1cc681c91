#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace vrx::test {

// A home folder for the built launcher: it registers itself with the desktop of whoever runs
// it, and in a test that must be a desktop that is thrown away afterwards, never the real one.
class TestHome {
public:
    TestHome();

    // Free of blanks: xdg-open's generic mode splits its data folders on them.
    QString Path() const { return Dir.path(); }
    QString DataHome() const { return Path() + QStringLiteral("/.local/share"); }
    QString ConfigHome() const { return Path() + QStringLiteral("/.config"); }

    // The system's environment with this home in it. Without a display name (":N") the
    // launcher finds no display at all; with one it draws there through X.
    QProcessEnvironment Environment(const QString &display = QString()) const;

private:
    QTemporaryDir Dir;
};

// The launcher built in this tree (VRX_LAUNCHER_EXE, set by ctest); empty when unknown.
QString BuiltLauncher();

} // namespace vrx::test
