// The real Options dialog, except that it records the program's messages
// instead of showing them.
#pragma once

#include "optionsdialog.h"

#include <QStringList>

namespace tocksmith::test {

class QuietOptionsDialog : public OptionsDialog {
public:
    using OptionsDialog::OptionsDialog;
    void showMessage(const QString &text) override { messages << text; }
    QStringList messages;
};

} // namespace tocksmith::test
