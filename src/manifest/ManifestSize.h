#pragma once

#include <QString>

#include <optional>

namespace vrx {

// A byte count as a manifest, a patch element or an inventory writes it: one to eighteen
// decimal digits, nothing else (no sign, no blank), so every value fits a file length. The
// launcher and the publisher read sizes by this rule alone.
std::optional<qint64> ManifestSize(const QString &text);

} // namespace vrx
