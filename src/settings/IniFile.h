#pragma once

#include <QString>

namespace vrx {

// A Windows profile (INI) file, read and written by the same rules as the system's
// profile functions, so files written by the Windows launcher stay interchangeable. Its text is
// bytes by the rule for names (ByteText.h): a value such as a mod's folder name that is not
// UTF-8 reads back as the same bytes it was written with.
// Every call opens the file, does one read or one write, and closes it again.
class IniFile {
public:
    explicit IniFile(QString path) : FilePath(std::move(path)) {}

    const QString &Path() const { return FilePath; }

    // Missing file, section or key gives the default; names match without regard to case.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Integer rules of the profile functions: leading blanks, sign, "$"/"x"/"0x" hex;
    // anything else, or a value outside 32 bits, gives the default.
    qint32 ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    // An integer: 0 is off, any other number on; not a number gives the default.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Replace or add the entry (and the section, and the file). Every other line is kept.
    // Throws LauncherError("Unable to write to " + path) when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);
    void WriteBool(const QString &section, const QString &key, bool value);

private:
    QString FilePath;
};

} // namespace vrx
