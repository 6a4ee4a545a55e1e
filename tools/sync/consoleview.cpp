#include "consoleview.h"

namespace tocksmith {

void ConsoleView::setStatusText(const QString &text)
{
    if (!text.isEmpty())
        writeLine(text);
}

void ConsoleView::showMessage(const QString &text)
{
    writeLine(text);
}

void ConsoleView::showMessageWithReason(const QString &text, const QString &reason)
{
    writeLine(text);
    writeLine(reason);
}

bool ConsoleView::ask(Question question, const QString &fact, const QString &)
{
    if (question == Question::ZoneDiffers) {
        writeLine(QStringLiteral("Warning: ") + fact);
        return true;
    }
    return m_turnOffAutomaticSync;
}

void ConsoleView::writeLine(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), m_out);
    std::fflush(m_out);
}

} // namespace tocksmith
