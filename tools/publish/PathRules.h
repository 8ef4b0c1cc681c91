#pragma once

#include "manifest/ManifestReader.h"

#include <QString>

#include <optional>

namespace vrx::publish {

// Why launchers would not read `relativePath` ("/"-separated, below the game folder) back as
// the same path once written as an action's "dir" and element text; nothing when they would.
std::optional<QString> NameProblem(const QString &relativePath);

// Why a file published at files/update/<urlPath> could not be fetched by that name: the
// launcher sends the plain concatenation of the update path, "url" and name through a URL
// parser, where "#", "?" and "%xx" mean something else. Nothing when it arrives unchanged.
std::optional<QString> FetchProblem(const QString &urlPath);

// Why an action of a "files" section may not touch `relativePath` (cleaned, "/"-separated,
// below the game folder) because it is one of the launcher's own files, or nothing. Only a
// "file" action for Launcher.exe itself is let through, to the signed hand-off. Letter case
// is ignored, as it is on the players' Windows systems.
std::optional<QString> OwnFileProblem(ManifestAction::Kind kind, const QString &relativePath);

// Where on the server, below files/update/, the file of an element with this "url" and text
// lies, "/"-separated and cleaned; nothing when the url or the name could lead out of the
// update folder or the name is empty.
std::optional<QString> ServedPathOf(const QString &url, const QString &text);

// Launcher.exe at the game folder's root: the one file that needs its signature beside it.
bool IsLauncherPath(const QString &relativePath);

} // namespace vrx::publish
