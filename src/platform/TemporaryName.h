#pragma once

#include <QByteArray>

namespace vrx {

// A fresh name for a temporary file beside a target, of the form IsLeftoverTemporaryName
// recognises, so that a run killed before its commit leaves nothing a later start cannot find.
QByteArray RandomTemporaryName();

// How often a new random name is tried when the first ones happen to be taken.
inline constexpr int TemporaryNameAttempts = 16;

} // namespace vrx
