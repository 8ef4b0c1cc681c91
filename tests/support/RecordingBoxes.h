#pragma once

#include "ui/MessageBoxes.h"

#include <QStringList>

namespace vrx::test {

// Stands in for the real boxes so a test never blocks on a dialog.
class RecordingBoxes : public BoxPresenter {
public:
    void ShowMessage(QWidget *, const QString &text) override { Messages << text; }
    void ShowError(QWidget *, const QString &text) override { Errors << text; }

    QStringList Messages;
    QStringList Errors;
};

} // namespace vrx::test
