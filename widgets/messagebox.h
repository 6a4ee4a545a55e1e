#pragma once

#include <QString>

class QWidget;

namespace tocksmith {

// The program's message: modal, the text, an OK button, no icon, the title
// "Tocksmith". Returns when the user has closed it.
void ShowProgramMessage(QWidget *parent, const QString &text);

} // namespace tocksmith
