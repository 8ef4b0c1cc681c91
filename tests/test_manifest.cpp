#include "core/LauncherError.h"
#include "manifest/ManifestReader.h"

#include <QTest>

using namespace vrx;

namespace {

// One walk over every section and action, written out as lines, with the text of an action
// that could not be read in its place.
template <typename Walk> QStringList Lines(Walk &walk) {
    QStringList lines{QStringLiteral("root note=") + walk.RootAttribute(QStringLiteral("note"))};
    while (walk.NextSection()) {
        lines << QStringLiteral("section %1 ver=%2")
                     .arg(walk.SectionName(), walk.SectionAttribute(QStringLiteral("ver")));
        if (walk.SectionName() == QLatin1String("lastver")) {
            continue; // its text is the manifest's, read once
        }
        for (;;) {
            try {
                const std::optional<ManifestAction> action = walk.NextAction();
                if (!action) {
                    break;
                }
                lines << QStringLiteral(
                             "%1 dir=%2 url=%3 newname=%4 size=%5 sha256=%6 facts=%7: %8")
                             .arg(int(action->Type))
                             .arg(action->Dir, action->Url, action->NewName, action->SizeText,
                                  action->Sha256Text)
                             .arg(action->Facts ? QString::number(action->Facts->Size)
                                                : QStringLiteral("malformed"))
                             .arg(action->Text);
            } catch (const LauncherError &error) {
                lines << QStringLiteral("unreadable: ") + error.Message;
            }
        }
    }
    return lines;
}

} // namespace

class TestManifest : public QObject {
    Q_OBJECT

private slots:
    // The update pass walks the manifest parsed once; what it sees is what reading the XML
    // itself gives, an action that cannot be read included, at its place, and again on every
    // further walk.
    void walksSeeWhatTheXmlSays_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("every action and attribute")
            << QByteArray("<update note='n'><lastver>34</lastver><files ver='34'>"
                          "<file dir='maps\\' url='m/' size='12' sha256='" +
                          QByteArray(64, 'a') +
                          "'>a.bsp</file><delete>b</delete><rename newname='d'>c</rename>"
                          "<crdir>e</crdir><rendir newname='g'>f</rendir><remdir>h</remdir>"
                          "</files><zelmod ver='7'><file url='z/'>w.dat</file></zelmod></update>");
        QTest::newRow("texts as the parser gives them")
            << QByteArray("<?xml version='1.0' encoding='UTF-8'?><update note='&amp;&#x41;'>"
                          "<files ver=' 35 '><file> Карта.bsp </file><crdir><![CDATA[<x>]]>"
                          "</crdir><crdir>a&lt;b</crdir><!-- c --><other>skipped</other>"
                          "<crdir/><file size='+1' sha256='zz'>f</file><file sha256='" +
                          QByteArray(64, 'F') + "'>g</file></files></update>");
        QTest::newRow("actions that cannot be read")
            << QByteArray("<update><files><crdir>one</crdir><crdir>two<b/></crdir>"
                          "<crdir>three<!-- c -->x</crdir><crdir>four</crdir><delete>x<b/>"
                          "</delete></files><files><crdir>five<b/></crdir></files></update>");
        QTest::newRow("names that begin with U+FEFF")
            << QByteArray("<update><files ver='1'><crdir>\xEF\xBB\xBF"
                          "a</crdir>"
                          "<file dir='\xEF\xBB\xBF"
                          "d\\'>\xEF\xBB\xBF"
                          "\xEF\xBB\xBF"
                          "b</file>"
                          "</files></update>");
        QTest::newRow("no sections") << QByteArray("<update/>");
    }

    void walksSeeWhatTheXmlSays() {
        QFETCH(QByteArray, xml);
        CheckManifest(xml);
        ManifestReader reader(xml);
        const QStringList expected = Lines(reader);

        const Manifest manifest = Manifest::Parse(xml, false);
        xml.fill('x'); // the walks need nothing of the body any more
        ManifestSections first = manifest.Sections();
        QCOMPARE(Lines(first), expected);
        ManifestSections second = manifest.Sections();
        QCOMPARE(Lines(second), expected);
    }

    // Leaving a section part way passes over the rest of it, an unreadable action included.
    void nextSectionPassesOverTheRest() {
        const Manifest manifest = Manifest::Parse(
            "<update><files ver='1'><crdir>a</crdir><crdir>b<b/></crdir><crdir>c</crdir>"
            "</files><zelmod ver='2'><crdir>d</crdir></zelmod></update>",
            false);
        ManifestSections walk = manifest.Sections();
        QVERIFY(walk.NextSection());
        QCOMPARE(walk.NextAction()->Text, QStringLiteral("a"));
        QVERIFY(walk.NextSection());
        QCOMPARE(walk.SectionName(), QStringLiteral("zelmod"));
        QCOMPARE(walk.SectionAttribute(QStringLiteral("ver")), QStringLiteral("2"));
        QCOMPARE(walk.SectionAttribute(QStringLiteral("missing")), QString());
        QCOMPARE(walk.NextAction()->Text, QStringLiteral("d"));
        QVERIFY(!walk.NextAction());
        QVERIFY(!walk.NextSection());
    }
};

QTEST_GUILESS_MAIN(TestManifest)
#include "test_manifest.moc"
