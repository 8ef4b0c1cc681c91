#include "update/HandoffRecord.h"

#include "manifest/OwnNames.h"
#include "platform/AtomicFile.h"
#include "platform/ByteText.h"
#include "platform/ReadOnlyFile.h"

namespace vrx {

namespace {

const QByteArray Heading = QByteArrayLiteral("vrx-handoff 1");

// A record larger than this was never written by a launcher: a file that only claims to be one
// is not read into memory whole.
constexpr qint64 LargestRecord = 1 << 20;

} // namespace

// One field a line. Each word goes by its bytes, percent-encoded, so a line break, a blank or
// a byte that is not UTF-8 (an argument on Linux) comes back as it was.
QByteArray HandoffRecord::Text() const {
    QByteArray text = Heading + '\n';
    text += "section " + QByteArray::number(Section) + '\n';
    text += "sha256 " + Sha256.toHex() + '\n';
    text += "signature " + (Signature.isEmpty() ? QByteArray("-") : Signature.trimmed()) + '\n';
    for (const QString &word : Words) {
        text += "arg " + BytesFromText(word).toPercentEncoding() + '\n';
    }
    text += "end\n";
    return text;
}

std::optional<HandoffRecord> HandoffRecord::Parse(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    // Complete only with its last line: a record cut short is no record.
    if (lines.size() < 6 || lines.takeLast() != QByteArray() || lines.takeLast() != "end" ||
        lines.takeFirst() != Heading) {
        return std::nullopt;
    }
    const auto field = [&lines](const QByteArray &name) -> std::optional<QByteArray> {
        if (lines.isEmpty() || !lines.first().startsWith(name + ' ')) {
            return std::nullopt;
        }
        return lines.takeFirst().mid(name.size() + 1);
    };
    HandoffRecord record;
    const std::optional<QByteArray> section = field("section");
    const std::optional<QByteArray> digest = field("sha256");
    const std::optional<QByteArray> signature = field("signature");
    if (!section || !digest || !signature) {
        return std::nullopt;
    }
    bool number = false;
    record.Section = section->toInt(&number);
    record.Sha256 = QByteArray::fromHex(*digest);
    if (!number || record.Sha256.size() != 32 || record.Sha256.toHex() != *digest) {
        return std::nullopt;
    }
    if (*signature != "-") {
        record.Signature = *signature;
    }
    while (!lines.isEmpty()) {
        const std::optional<QByteArray> word = field("arg");
        if (!word) {
            return std::nullopt;
        }
        record.Words << TextFromBytes(QByteArray::fromPercentEncoding(*word));
    }
    return record;
}

Status HandoffRecord::Write(const Folder &app) const {
    AtomicFile file(app, OwnNames::Handoff);
    Status written = file.Open();
    if (written) {
        written = file.Write(Text());
    }
    if (written) {
        written = file.Commit(true);
    }
    return written;
}

std::optional<HandoffRecord> HandoffRecord::Read(const Folder &app) {
    if (!app.Lookup(OwnNames::Handoff).IsFile()) {
        return std::nullopt;
    }
    const ReadOnlyFile file(app, OwnNames::Handoff);
    QByteArray text;
    bool tooLarge = false;
    if (!file.IsOpen() || file.ReadAll([&](QByteArrayView piece) {
            tooLarge = tooLarge || text.size() + piece.size() > LargestRecord;
            if (!tooLarge) {
                text += piece;
            }
        }) != 0 ||
        tooLarge) {
        return std::nullopt;
    }
    return Parse(text);
}

void HandoffRecord::Remove(const Folder &app) {
    app.RemoveFile(OwnNames::Handoff);
}

} // namespace vrx
