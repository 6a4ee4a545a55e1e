// The session's view for the console: status texts and message texts go to
// standard error as they are shown. How a call ended comes back from the
// session as its outcome, so nothing shown is kept here.
#pragma once

#include "sessionview.h"

#include <QString>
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
    // The reason on a line of its own after the message.
    void showMessageWithReason(const QString &text, const QString &reason) override;
    void setSystemTimeText(const QString &) override {}
    void setReceivedTimeText(const QString &) override {}
    void beep() override {}
    // A zone that differs is a warning, and the clock is set all the same;
    // automatic time synchronisation is turned off only when told to.
    bool ask(Question question, const QString &fact, const QString &text) override;
    void setTurnOffAutomaticSync(bool yes) { m_turnOffAutomaticSync = yes; }

private:
    void writeLine(const QString &text);

    FILE *m_out;
    bool m_turnOffAutomaticSync = false;
};

} // namespace tocksmith
