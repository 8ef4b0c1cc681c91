#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vrx::test {

// A really small file system of its own: a tmpfs mounted for the test and unmounted when this
// goes. Mounting needs administrator rights, which the test machines have; elsewhere Mount
// says why it could not.
class SmallDisk {
public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mount(qint64 bytes);
    QString Problem() const { return Why; }
    QString Path() const { return Mounted ? Dir.path() : QString(); }

    qint64 FreeBytes() const;
    // Writes a file that takes all the space that is left, so the next write fails.
    bool FillUp(const QString &name = QStringLiteral("filler"));

private:
    QTemporaryDir Dir;
    bool Mounted = false;
    QString Why;
};

} // namespace vrx::test
