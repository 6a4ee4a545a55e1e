// The program's message, shared by every window that reports to the user.
#pragma once

#include <QString>

class QWidget;

namespace tocksmith {

// Modal, the text, an OK button, no icon, the title "Tocksmith". Returns
// when the user has closed it. A reason, when given, follows the text as a
// paragraph of its own (the box's informative text), so that the text stays
// what it always was.
void ShowProgramMessage(QWidget *parent, const QString &text, const QString &reason = {});

// The program's question: modal, the text, Yes and No, an exclamation icon,
// the title "Tocksmith". True when the user pressed Yes.
bool AskProgramQuestion(QWidget *parent, const QString &text);

} // namespace tocksmith
