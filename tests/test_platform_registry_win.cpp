// Windows only. vrx:// links on Windows: the current user's class in the registry names this
// launcher in a command the shell can start, and is written only when it names another place.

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

    void registersTheLauncher_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("icon");
        QTest::newRow("blank and Cyrillic")
            << QString::fromUtf8("C:\\Игры\\VRX Game\\Launcher.exe")
            << QString::fromUtf8("\"C:\\Игры\\VRX Game\\Launcher.exe\" +link %1")
            << QString::fromUtf8("\"C:\\Игры\\VRX Game\\Launcher.exe\",0");
        // The shell reads %1, %L, %NAME% in a command, and %% as one %.
        QTest::newRow("percent") << "C:\\Games\\100% VRX\\%1 %PATH%\\Launcher.exe"
                                 << "\"C:\\Games\\100%% VRX\\%%1 %%PATH%%\\Launcher.exe\" +link %1"
                                 << "\"C:\\Games\\100% VRX\\%1 %PATH%\\Launcher.exe\",0";
        QTest::newRow("cmd's characters") << "C:\\Games\\R&D ^(1)!\\Launcher.exe"
                                          << "\"C:\\Games\\R&D ^(1)!\\Launcher.exe\" +link %1"
                                          << "\"C:\\Games\\R&D ^(1)!\\Launcher.exe\",0";
    }

    void registersTheLauncher() {
        QFETCH(QString, path);
        QFETCH(QString, command);
        QFETCH(QString, icon);
        const vrx::UrlProtocolRegistration registration(path, TestClasses);
        QVERIFY(registration.Register().Ok());
        const QString scheme = TestClasses + QStringLiteral("\\vrx");
        QCOMPARE(Read(scheme, L"URL Protocol"), QString());
        QCOMPARE(Read(scheme + QStringLiteral("\\shell\\open\\command"), nullptr), command);
        QCOMPARE(Read(scheme + QStringLiteral("\\DefaultIcon"), nullptr), icon);
    }

    // The command an earlier launcher wrote let a link's quotes add words of their own: it is
    // replaced, in place.
    void replacesTheOldCommand() {
        const QString scheme = TestClasses + QStringLiteral("\\vrx");
        const QString command = scheme + QStringLiteral("\\shell\\open\\command");
        Write(scheme, nullptr, QStringLiteral("URL:VRX link"));
        Write(scheme, L"URL Protocol", QString());
        Write(command, nullptr, QStringLiteral("\"C:\\A\\Launcher.exe\" +connect \"%1\""));
        QVERIFY(vrx::UrlProtocolRegistration(QStringLiteral("C:\\A\\Launcher.exe"), TestClasses)
                    .Register()
                    .Ok());
        QCOMPARE(Read(command, nullptr), QStringLiteral("\"C:\\A\\Launcher.exe\" +link %1"));
        QCOMPARE(Read(scheme + QStringLiteral("\\DefaultIcon"), nullptr),
                 QStringLiteral("\"C:\\A\\Launcher.exe\",0"));
    }

    // An icon the player chose stays; a missing one is put back.
    void keepsAnIconChosenBeside() {
        const QString scheme = TestClasses + QStringLiteral("\\vrx");
        const QString icon = scheme + QStringLiteral("\\DefaultIcon");
        const vrx::UrlProtocolRegistration registration(QStringLiteral("C:\\A\\Launcher.exe"),
                                                        TestClasses);
        QVERIFY(registration.Register().Ok());
        Write(icon, nullptr, QStringLiteral("C:\\Icons\\mine.ico"));
        QVERIFY(registration.Register().Ok());
        QCOMPARE(Read(icon, nullptr), QStringLiteral("C:\\Icons\\mine.ico"));
        RegDeleteTreeW(HKEY_CURRENT_USER, icon.toStdWString().c_str());
        QVERIFY(registration.Register().Ok());
        QCOMPARE(Read(icon, nullptr), QStringLiteral("\"C:\\A\\Launcher.exe\",0"));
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
        QCOMPARE(Read(command, nullptr), QStringLiteral("\"D:\\B\\Launcher.exe\" +link %1"));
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
