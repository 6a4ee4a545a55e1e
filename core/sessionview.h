// How the engine reaches the screen. The main window implements it with its
// toolbar, status panel, labels and message boxes; the console front end
// writes to standard error; tests record every call.
#pragma once

#include <QString>
#include <array>

namespace tocksmith {

// Enabled state of the six toolbar buttons: Dial, Update, Hangup, Options,
// Help, Exit.
using ToolbarRow = std::array<bool, 6>;
// Positions in a ToolbarRow.
inline constexpr std::size_t kDialButton = 0;
inline constexpr std::size_t kUpdateButton = 1;

// What the engine asks the user before it goes on.
enum class Question {
    ZoneDiffers,          // the clock will not show New Date's local time
    TurnOffAutomaticSync, // it would undo the change
};

class SessionView {
public:
    virtual ~SessionView() = default;
    // Panel 1 of the status bar.
    virtual void setStatusText(const QString &text) = 0;
    virtual void setToolbarEnabled(const ToolbarRow &row) = 0;
    // Modal message box: the text, an OK button, no icon, title "Tocksmith".
    // Returns when the user has closed it.
    virtual void showMessage(const QString &text) = 0;
    // Label2 ("System Date:") and Label4 ("New Date:").
    virtual void setSystemTimeText(const QString &text) = 0;
    virtual void setReceivedTimeText(const QString &text) = 0;
    // The system beep after a connection is made.
    virtual void beep() = 0;
    // After a call: how far the system clock was from the service and
    // whether the line was calibrated; empty clears it. A view without a
    // place for it ignores it.
    virtual void setCallSummaryText(const QString &) {}
    // Modal question box: the fact, one blank, the question; Yes and No, an
    // exclamation icon, title "Tocksmith". True for Yes. A view that cannot
    // ask answers No, which changes nothing.
    virtual bool ask(Question /*question*/, const QString & /*fact*/, const QString & /*text*/)
    {
        return false;
    }
};

// A view that shows nothing; the default of a fresh context.
class NullSessionView final : public SessionView {
public:
    void setStatusText(const QString &) override {}
    void setToolbarEnabled(const ToolbarRow &) override {}
    void showMessage(const QString &) override {}
    void setSystemTimeText(const QString &) override {}
    void setReceivedTimeText(const QString &) override {}
    void beep() override {}
};

} // namespace tocksmith
