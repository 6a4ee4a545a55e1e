// The session's view for the console: status texts and message texts go to
// standard error as they are shown; the last message is kept, as it is the
// session's own account of a failure.
#pragma once

#include "sessionview.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace tocksmith {

class ConsoleView final : public SessionView {
public:
    explicit ConsoleView(FILE *out = stderr)
        : m_out(out)
    {
    }

    void setStatusText(const QString &text) override;
    void setToolbarEnabled(const ToolbarRow &) override {}
    void showMessage(const QString &text) override;
    void setSystemTimeText(const QString &) override {}
    void setReceivedTimeText(const QString &) override {}
    void beep() override {}
    // A zone that differs is a warning, and the clock is set all the same;
    // automatic time synchronisation is turned off only when told to.
    bool ask(Question question, const QString &fact, const QString &text) override;
    void setTurnOffAutomaticSync(bool yes) { m_turnOffAutomaticSync = yes; }

    QString lastMessage() const { return m_lastMessage; }
    // Every message since clearMessages(): a call may show more than one, and
    // whether to redial depends on all of them.
    QStringList messages() const { return m_messages; }
    void clearMessages()
    {
        m_messages.clear();
        m_lastMessage.clear();
    }

private:
    void writeLine(const QString &text);

    FILE *m_out;
    QString m_lastMessage;
    QStringList m_messages;
    bool m_turnOffAutomaticSync = false;
};

} // namespace tocksmith
