#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::publish {

// Replaces the file as a whole: the bytes go to a temporary file beside it, which takes the
// file's name only once all of them are on disk. A server keeps answering while a release is
// made, so nobody may ever fetch half a manifest or half a signature. Throws Failure.
void WriteFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace vrx::publish
