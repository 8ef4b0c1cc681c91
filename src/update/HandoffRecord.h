#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrx {

// What a hand-off leaves beside the staged launcher for the launcher that comes after it: the
// section whose number the new launcher records once it runs in the launcher's place, what the
// staged bytes must still be to be started (their digest and, from a signed update, their
// signature), and the words the new launcher takes up as its arguments. The hand-off script
// itself names nothing but its own folder, so it holds no text that a code page could spoil.
struct HandoffRecord {
    qint32 Section = 0;
    QByteArray Sha256;    // 32 bytes
    QByteArray Signature; // the detached signature's text; empty from an update not signed
    QStringList Words;

    QByteArray Text() const;
    // Nothing for a text that is not a whole record.
    static std::optional<HandoffRecord> Parse(const QByteArray &text);

    // In the launcher's folder, under its own name; written whole or not at all.
    Status Write(const Folder &app) const;
    static std::optional<HandoffRecord> Read(const Folder &app);
    static void Remove(const Folder &app);
};

} // namespace vrx
