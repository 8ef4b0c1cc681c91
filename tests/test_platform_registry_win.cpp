// Windows only. vrx:// links on Windows: the current user's class in the registry names this
// launcher, and is written only when it names another place.

#include <QtTest>

#include "platform/UrlProtocolRegistration.h"

#include <windows.h>

namespace {

// A classes key of the test's own, away from the user's real one.
const QString TestClasses = QStringLiteral("Software\\VRX-Test\\Classes");

QString Read(const QString &key, const wchar_t *name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.toStdWString().c_str(), name, RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
        return QStringLiteral("<missing>");
    }
    return QString::fromWCharArray(value);
}

void Write(const QString &key, const wchar_t *name, const QString &text) {
    const std::wstring value = text.toStdWString();
    RegSetKeyValueW(HKEY_CURRENT_USER, key.toStdWString().c_str(), name, REG_SZ, value.c_str(),
                    DWORD((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

class TestPlatformRegistry : public QObject {
    Q_OBJECT

private slots:
    void init() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VRX-Test"); }

    void cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VRX-Test"); }

    void registersTheLauncher() {
        const QString path = QString::fromUtf8("C:\\Игры\\VRX Game\\Launcher.exe");
        const vrx::UrlProtocolRegistration registration(path, TestClasses);
        QVERIFY(registration.Register().Ok());
        const QString scheme = TestClasses + QStringLiteral("\\vrx");
        QCOMPARE(Read(scheme, L"URL Protocol"), QString());
        QCOMPARE(Read(scheme + QStringLiteral("\\shell\\open\\command"), nullptr),
                 QString::fromUtf8("\"C:\\Игры\\VRX Game\\Launcher.exe\" +connect \"%1\""));
    }

    // What the player or another program set is kept while the command names this launcher;
    // a moved game folder is pointed at again.
    void rewrittenOnlyWhenThePathChanged() {
        const QString scheme = TestClasses + QStringLiteral("\\vrx");
        const QString command = scheme + QStringLiteral("\\shell\\open\\command");
        QVERIFY(vrx::UrlProtocolRegistration(QStringLiteral("C:\\A\\Launcher.exe"), TestClasses)
                    .Register()
                    .Ok());
        Write(scheme, nullptr, QStringLiteral("the player's own name"));
        QVERIFY(vrx::UrlProtocolRegistration(QStringLiteral("C:\\A\\Launcher.exe"), TestClasses)
                    .Register()
                    .Ok());
        QCOMPARE(Read(scheme, nullptr), QStringLiteral("the player's own name"));

        QVERIFY(vrx::UrlProtocolRegistration(QStringLiteral("D:\\B\\Launcher.exe"), TestClasses)
                    .Register()
                    .Ok());
        QCOMPARE(Read(command, nullptr), QStringLiteral("\"D:\\B\\Launcher.exe\" +connect \"%1\""));
        QCOMPARE(Read(scheme, nullptr), QStringLiteral("URL:VRX link"));
    }

    void refusesWhatCannotBeNamed() {
        QVERIFY(!vrx::UrlProtocolRegistration(QStringLiteral("Launcher.exe"), TestClasses)
                     .Register()
                     .Ok());
        QCOMPARE(Read(TestClasses + QStringLiteral("\\vrx"), nullptr), QStringLiteral("<missing>"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformRegistry)
#include "test_platform_registry_win.moc"
