// The program's message, shared by every window that reports to the user.
#pragma once

#include <QString>

class QWidget;

namespace tocksmith {

// Modal, the text, an OK button, no icon, the title "Tocksmith". Returns
// when the user has closed it.
void ShowProgramMessage(QWidget *parent, const QString &text);

} // namespace tocksmith
