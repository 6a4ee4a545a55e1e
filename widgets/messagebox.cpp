#include "messagebox.h"

#include <QMessageBox>

namespace tocksmith {

void ShowProgramMessage(QWidget *parent, const QString &text, const QString &reason)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tocksmith"), text, QMessageBox::Ok, parent);
    box.setInformativeText(reason);
    // A reason names devices and commands that the user may want to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

bool AskProgramQuestion(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tocksmith"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default: Enter pressed by habit changes nothing.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace tocksmith
