// The program's message, shared by every window that reports to the user.
#pragma once

#include <QString>

class QWidget;

namespace tocksmith {

// Modal, the text, an OK button, no icon, the title "Tocksmith". Returns
// when the user has closed it.
void ShowProgramMessage(QWidget *parent, const QString &text);

// The program's question: modal, the text, Yes and No, an exclamation icon,
// the title "Tocksmith". True when the user pressed Yes.
bool AskProgramQuestion(QWidget *parent, const QString &text);

} // namespace tocksmith
