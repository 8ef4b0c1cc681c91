#include "platform/TemporaryName.h"

#include "platform/AtomicFile.h"

#include <QRandomGenerator>

namespace vrx {

namespace {

const QByteArray TemporaryPrefix = ".vrx-";
const QByteArray TemporarySuffix = ".tmp";
constexpr int RandomDigits = 12;

} // namespace

QByteArray RandomTemporaryName() {
    const quint64 value = QRandomGenerator::system()->generate64();
    return TemporaryPrefix +
           QByteArray::number(value & 0xFFFFFFFFFFFFull, 16).rightJustified(RandomDigits, '0') +
           TemporarySuffix;
}

bool IsLeftoverTemporaryName(const QByteArray &name) {
    if (name.size() != TemporaryPrefix.size() + RandomDigits + TemporarySuffix.size() ||
        !name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix)) {
        return false;
    }
    for (qsizetype i = TemporaryPrefix.size(); i < TemporaryPrefix.size() + RandomDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace vrx
