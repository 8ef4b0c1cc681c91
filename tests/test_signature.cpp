#include "support/TestFiles.h"
#include "trust/Signature.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

const QByteArray Build = QByteArrayLiteral("MZ\x90\x00 pretend launcher build\r\n\x01\x02\xff");

QString PublishToolPath() {
    return qEnvironmentVariable("VRX_PUBLISH_EXE");
}

} // namespace

class TestSignature : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(Dir.isValid());
        FilePath = Dir.filePath(QStringLiteral("Launcher.exe_"));
        WriteFile(FilePath, Build);
        Keys = vrx::GenerateSigningKeyPair();
    }

    void keysAreBase64OfTheRightSize() {
        QCOMPARE(QByteArray::fromBase64(Keys.PublicKeyBase64).size(), 32);
        QCOMPARE(QByteArray::fromBase64(Keys.SecretKeyBase64).size(), 64);
        QVERIFY(vrx::GenerateSigningKeyPair().PublicKeyBase64 != Keys.PublicKeyBase64);
    }

    void roundTrip() {
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        QCOMPARE(QByteArray::fromBase64(signature).size(), 64);
        QCOMPARE(
            vrx::test::Problem(vrx::VerifyFileSignature(FilePath, signature, Keys.PublicKeyBase64)),
            QString());
    }

    void surroundingWhiteSpaceIsAllowed() {
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        QCOMPARE(vrx::test::Problem(vrx::VerifyFileSignature(
                     FilePath, "\r\n  " + signature + " \n\t",
                     QString::fromLatin1(" " + Keys.PublicKeyBase64 + "\n"))),
                 QString());
    }

    void emptyFileRoundTrip() {
        WriteFile(FilePath, {});
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        QVERIFY(!signature.isEmpty());
        QCOMPARE(
            vrx::test::Problem(vrx::VerifyFileSignature(FilePath, signature, Keys.PublicKeyBase64)),
            QString());
    }

    void tamperedFileIsRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("one byte changed") << QByteArray(Build).replace(' ', '_');
        QTest::newRow("one byte appended") << Build + '\0';
        QTest::newRow("last byte cut") << Build.chopped(1);
        QTest::newRow("emptied") << QByteArray();
    }

    void tamperedFileIsRefused() {
        QFETCH(QByteArray, content);
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        WriteFile(FilePath, content);
        QCOMPARE(
            vrx::test::Problem(vrx::VerifyFileSignature(FilePath, signature, Keys.PublicKeyBase64)),
            QStringLiteral("signature mismatch"));
    }

    void wrongKeyIsRefused() {
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        const auto other = vrx::GenerateSigningKeyPair();
        QCOMPARE(vrx::test::Problem(
                     vrx::VerifyFileSignature(FilePath, signature, other.PublicKeyBase64)),
                 QStringLiteral("signature mismatch"));
    }

    void unusableKeyOrSignature_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QString>("reason");
        const QByteArray good = "good";
        QTest::newRow("empty key") << QString() << good << "no update key configured";
        QTest::newRow("blank key") << " \t" << good << "no update key configured";
        QTest::newRow("key not base64") << "not*base64!" << good << "malformed update key";
        QTest::newRow("key too short") << QString::fromLatin1(QByteArray(31, 'k').toBase64())
                                       << good << "malformed update key";
        QTest::newRow("key too long") << QString::fromLatin1(QByteArray(33, 'k').toBase64()) << good
                                      << "malformed update key";
        QTest::newRow("key without padding") << "pubkey-unpadded" << good << "malformed update key";
        QTest::newRow("secret key given as public key")
            << "secret" << good << "malformed update key";
        QTest::newRow("empty signature") << "pub" << QByteArray() << "malformed signature";
        QTest::newRow("signature not base64")
            << "pub" << QByteArray("%%%") << "malformed signature";
        QTest::newRow("signature too short")
            << "pub" << QByteArray(63, 's').toBase64() << "malformed signature";
        QTest::newRow("signature with inner blank")
            << "pub" << QByteArray("split") << "malformed signature";
        QTest::newRow("signature with trailing junk")
            << "pub" << QByteArray("junk") << "malformed signature";
    }

    void unusableKeyOrSignature() {
        QFETCH(QString, key);
        QFETCH(QByteArray, signature);
        QFETCH(QString, reason);
        const QByteArray realSignature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        if (key == QLatin1String("pub")) {
            key = QString::fromLatin1(Keys.PublicKeyBase64);
        } else if (key == QLatin1String("secret")) {
            key = QString::fromLatin1(Keys.SecretKeyBase64);
        } else if (key == QLatin1String("pubkey-unpadded")) {
            key = QString::fromLatin1(Keys.PublicKeyBase64).remove(u'=');
        }
        if (signature == "good") {
            signature = realSignature;
        } else if (signature == "split") {
            signature = realSignature.left(40) + ' ' + realSignature.mid(40);
        } else if (signature == "junk") {
            signature = realSignature + " x";
        }
        QCOMPARE(vrx::test::Problem(vrx::VerifyFileSignature(FilePath, signature, key)), reason);
    }

    void unreadableFile() {
        const QByteArray signature = vrx::SignFile(FilePath, Keys.SecretKeyBase64);
        const QString missing = Dir.filePath(QStringLiteral("missing.exe"));
        QCOMPARE(
            vrx::test::Problem(vrx::VerifyFileSignature(missing, signature, Keys.PublicKeyBase64)),
            QStringLiteral("cannot read %1").arg(missing));
        QCOMPARE(vrx::test::Problem(
                     vrx::VerifyFileSignature(Dir.path(), signature, Keys.PublicKeyBase64)),
                 QStringLiteral("cannot read %1").arg(Dir.path()));
    }

    void signingNeedsAUsableKeyAndFile() {
        QVERIFY(vrx::SignFile(FilePath, Keys.PublicKeyBase64).isEmpty());
        QVERIFY(vrx::SignFile(FilePath, "garbage").isEmpty());
        QVERIFY(
            vrx::SignFile(Dir.filePath(QStringLiteral("missing")), Keys.SecretKeyBase64).isEmpty());
    }

    // The publisher tool end to end: what it signs, the launcher's check accepts.
    void signTool() {
        const QString tool = PublishToolPath();
        if (tool.isEmpty()) {
            QSKIP("VRX_PUBLISH_EXE is not set");
        }
        const QString secretPath = Dir.filePath(QStringLiteral("publisher.key"));
        QProcess keygen;
        keygen.start(tool, {QStringLiteral("keygen"), secretPath});
        QVERIFY(keygen.waitForFinished(60000));
        QCOMPARE(keygen.exitCode(), 0);
        const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput().trimmed());
        QCOMPARE(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);
#ifndef Q_OS_WIN // Qt reads mode bits only; a Windows file's access list is not among them
        QCOMPARE(QFile::permissions(secretPath) &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOwner),
                 QFileDevice::Permissions());
#endif
        const QByteArray secretBefore = ReadFile(secretPath);

        QCOMPARE(Run(tool, {QStringLiteral("keygen"), secretPath}), 1);
        QCOMPARE(ReadFile(secretPath), secretBefore);

        QCOMPARE(Run(tool, {QStringLiteral("sign"), secretPath, FilePath}), 0);
        const QByteArray signature = ReadFile(FilePath + QStringLiteral(".sig"));
        QCOMPARE(vrx::test::Problem(vrx::VerifyFileSignature(FilePath, signature, publicKey)),
                 QString());
        QCOMPARE(Run(tool, {QStringLiteral("verify"), publicKey, FilePath}), 0);

        WriteFile(FilePath, Build + "patched");
        QCOMPARE(Run(tool, {QStringLiteral("verify"), publicKey, FilePath}), 1);
        QCOMPARE(Run(tool, {QStringLiteral("verify"), QString::fromLatin1(Keys.PublicKeyBase64),
                            FilePath}),
                 1);
        QCOMPARE(
            Run(tool, {QStringLiteral("sign"), Dir.filePath(QStringLiteral("nokey")), FilePath}),
            1);
        QCOMPARE(Run(tool, {}), 2);
        QCOMPARE(Run(tool, {QStringLiteral("verify"), publicKey}), 2);
        QCOMPARE(Run(tool, {QStringLiteral("frobnicate"), publicKey, FilePath}), 2);
    }

private:
    static int Run(const QString &tool, const QStringList &arguments) {
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process.exitCode();
    }

    QTemporaryDir Dir;
    QString FilePath;
    vrx::SigningKeyPair Keys;
};

QTEST_GUILESS_MAIN(TestSignature)
#include "test_signature.moc"
