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

    // A patch belongs to the file element right before it, in its folder, named after it; any
    // other patch element is passed over without effect on the actions around it.
    void patchesBelongToTheFileRightBeforeThem_data() {
        QTest::addColumn<QByteArray>("actions"); // inside <files ver='34'>
        QTest::addColumn<QStringList>("expected");

        const QByteArray a64(64, 'a');
        const QByteArray b64(64, 'b');
        const auto patch = [&](const QByteArray &dir, const QByteArray &text,
                               const QByteArray &base) {
            return "<patch dir='" + dir + "' base='" + base + "' size='10' sha256='" + b64 +
                   "' url='p/'>" + text + "</patch>";
        };
        QTest::newRow("right after its file")
            << "<file dir='m\\'>a.pak</file>" + patch("m\\", "a.pak.zst", a64)
            << QStringList{"file a.pak: a.pak.zst/aaaa"};
        QTest::newRow("one for each base")
            << "<file>a.pak</file>" + patch("", "a.pak.zst", a64) + "<!-- c -->" +
                   patch("", "a.pak.zst", b64)
            << QStringList{"file a.pak: a.pak.zst/aaaa a.pak.zst/bbbb"};
        QTest::newRow("named after another file")
            << "<file>a.pak</file>" + patch("", "b.pak.zst", a64) << QStringList{"file a.pak:"};
        QTest::newRow("in another folder")
            << "<file dir='m\\'>a.pak</file>" + patch("", "a.pak.zst", a64)
            << QStringList{"file a.pak:"};
        QTest::newRow("after another action")
            << "<file>a.pak</file><delete>x</delete>" + patch("", "a.pak.zst", a64)
            << QStringList{"file a.pak:", "delete x"};
        QTest::newRow("before its file")
            << patch("", "a.pak.zst", a64) + "<file>a.pak</file>" << QStringList{"file a.pak:"};
        QTest::newRow("malformed, then well-formed")
            << "<file>a.pak</file><patch size='10' sha256='" + b64 + "'>a.pak.zst</patch>" +
                   patch("", "a.pak.zst", a64.toUpper()) + patch("", "a.pak.zst", b64)
            << QStringList{"file a.pak: a.pak.zst/bbbb"};
        QTest::newRow("holding more than a text")
            << "<file>a.pak</file><patch base='" + a64 + "' size='1' sha256='" + b64 +
                   "'>a.pak.zst<b/></patch><crdir>c</crdir>"
            << QStringList{"file a.pak:", "crdir c"};
        QTest::newRow("after a file that cannot be read")
            << "<file>a.pak<b/></file>" + patch("", "a.pak.zst", a64) + "<crdir>c</crdir>"
            << QStringList{"unreadable", "crdir c"};
    }

    void patchesBelongToTheFileRightBeforeThem() {
        QFETCH(QByteArray, actions);
        QFETCH(QStringList, expected);

        const QByteArray xml = "<update><files ver='34'>" + actions + "</files><files ver='35'>" +
                               "<patch base='" + QByteArray(64, 'a') + "' size='1' sha256='" +
                               QByteArray(64, 'b') + "'>a.pak.zst</patch></files></update>";
        const Manifest manifest = Manifest::Parse(xml, true);
        ManifestSections walk = manifest.Sections();
        QStringList seen;
        while (walk.NextSection()) {
            for (;;) {
                try {
                    const std::optional<ManifestAction> action = walk.NextAction();
                    if (!action) {
                        break;
                    }
                    if (action->Type != ManifestAction::Kind::File) {
                        QVERIFY(action->Patches.empty());
                        seen << QStringLiteral("%1 %2").arg(
                            action->Type == ManifestAction::Kind::Delete ? QStringLiteral("delete")
                                                                         : QStringLiteral("crdir"),
                            action->Text);
                        continue;
                    }
                    QString line = QStringLiteral("file ") + action->Text + u':';
                    for (const PatchElement &patch : action->Patches) {
                        QCOMPARE(patch.Size, 10);
                        QCOMPARE(patch.Url, QStringLiteral("p/"));
                        line += u' ' + patch.Text + u'/' +
                                QString::fromLatin1(patch.Base.toHex().left(4));
                    }
                    seen << line;
                } catch (const LauncherError &) {
                    seen << QStringLiteral("unreadable");
                }
            }
        }
        QCOMPARE(seen, expected);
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
