#pragma once

#include <QString>

#include <stdexcept>

namespace vrx {

// The errors that are allowed to end the start-up sequence and reach the error box.
// Expected failures never travel this way; they come back as values.
class LauncherError : public std::runtime_error {
public:
    explicit LauncherError(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}

    QString Message;
};

} // namespace vrx
