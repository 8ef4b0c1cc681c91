/*
 * Checks how a host setting is split into host and port, one table row per spelling. Accepted rows
 * give both parts; rejected ones must give no address at all, not a partly filled one.
 */
#include "net/HostAddress.h"

#include <QtTest>

class TestHostAddress : public QObject {
    Q_OBJECT

private slots:
    void readsSettings_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");

        // Without a port, 80 is used.
        QTest::newRow("name") << "update.example.net" << true << "update.example.net" << 80;
        QTest::newRow("name:port")
            << "update.example.net:8080" << true << "update.example.net" << 8080;
        QTest::newRow("IPv4") << "10.1.2.3" << true << "10.1.2.3" << 80;
        QTest::newRow("IPv4:port") << "10.1.2.3:81" << true << "10.1.2.3" << 81;
        // The brackets set the address's own colons apart from the port and are not part of the
        // host.
        QTest::newRow("[IPv6]:port") << "[2001:db8::1]:8080" << true << "2001:db8::1" << 8080;
        QTest::newRow("[IPv6]") << "[::1]" << true << "::1" << 80;
        QTest::newRow("highest port") << "host:65535" << true << "host" << 65535;
        // Blanks are not trimmed; they make the setting invalid.
        QTest::newRow("surrounding blanks") << " host:81 " << false << "" << 0;
        QTest::newRow("bare IPv6") << "::1" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("port only") << ":80" << false << "" << 0;
        QTest::newRow("empty port") << "host:" << false << "" << 0;
        QTest::newRow("port 0") << "host:0" << false << "" << 0;
        // One above 65535, the highest port 16 bits can hold.
        QTest::newRow("port too high") << "host:65536" << false << "" << 0;
        QTest::newRow("port not a number") << "host:http" << false << "" << 0;
        // Only digits count as a port, though a general number parser may accept the sign.
        QTest::newRow("signed port") << "host:+80" << false << "" << 0;
        QTest::newRow("unclosed bracket") << "[::1:80" << false << "" << 0;
        QTest::newRow("junk after bracket") << "[::1]80" << false << "" << 0;
        QTest::newRow("empty brackets") << "[]:80" << false << "" << 0;
    }

    void readsSettings() {
        QFETCH(QString, setting);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);

        const std::optional<vrx::HostAddress> address = vrx::ParseHostAddress(setting);

        QCOMPARE(address.has_value(), valid);
        // An empty optional must not be dereferenced, so rejected rows stop here and their host
        // and port columns are only fillers.
        if (valid) {
            QCOMPARE(address->Host, host);
            QCOMPARE(address->Port, port);
        }
    }
};

QTEST_GUILESS_MAIN(TestHostAddress)
#include "test_hostaddress.moc"
