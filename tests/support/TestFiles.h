#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace vrx::test {

// Small helpers for laying out fixtures in temporary folders.
void WriteFile(const QString &path, const QByteArray &content);
QByteArray ReadFile(const QString &path);

// A link at `link` to `target`, a file or a folder, as a player could make it: a symbolic link
// here; on Windows a junction for a folder and a symbolic link for a file. Gives the reason
// when this system makes none that its programs can tell from its target.
QString MakeLink(const QString &target, const QString &link);
// Why this system makes no folder links (Wine, for one, makes no junctions); empty when it does.
QString NoFolderLinks();
// True for a Windows test that runs under Wine, whose file system differs in places.
bool UnderWine();

// Why the step failed; empty when it did not, so a comparison shows the reason.
inline QString Problem(const Status &status) {
    return status ? QString() : status.Error();
}

} // namespace vrx::test

// Makes a link for a test that is about links: where the system makes none (Wine makes no
// reparse points), the test is skipped with the reason.
#ifdef Q_OS_WIN
#define VRX_LINK_OR_SKIP(linkTarget, linkPath)                                                     \
    do {                                                                                           \
        if (const QString why = vrx::test::MakeLink(linkTarget, linkPath); !why.isEmpty()) {       \
            QSKIP(qPrintable(why));                                                                \
        }                                                                                          \
    } while (false)
#else
#define VRX_LINK_OR_SKIP(linkTarget, linkPath)                                                     \
    QCOMPARE(vrx::test::MakeLink(linkTarget, linkPath), QString())
#endif
