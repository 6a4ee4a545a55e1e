#include "messagebox.h"

#include <QMessageBox>

namespace tocksmith {

void ShowProgramMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tocksmith"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace tocksmith
