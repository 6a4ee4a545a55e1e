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
    // The same with the reason that follows the message (which device, the
    // system's error, the remedy): a second paragraph in the window, a line
    // of its own on the console. A view without a place for it shows the
    // message alone.
    virtual void showMessageWithReason(const QString &text, const QString &reason)
    {
        (void)reason;
        showMessage(text);
    }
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

// A view that shows nothing: a front end or test without a screen.
class NullSessionView final : public SessionView {
public:
    void setStatusText(const QString &) override {}
    void setToolbarEnabled(const ToolbarRow &) override {}
    void showMessage(const QString &) override {}
    void setSystemTimeText(const QString &) override {}
    void setReceivedTimeText(const QString &) override {}
    void beep() override {}
};

// The screen of the window program, whose devices are made before the
// window that shows them and outlive it: it passes everything on to the
// attached view, and shows nothing while none is attached.
class ViewRelay final : public SessionView {
public:
    // Attaches a view for its own lifetime and puts back the one before.
    class Attachment {
    public:
        Attachment(ViewRelay &relay, SessionView &view)
            : m_relay(relay),
              m_previous(relay.m_target)
        {
            relay.m_target = &view;
        }
        ~Attachment() { m_relay.m_target = m_previous; }
        Attachment(const Attachment &) = delete;
        Attachment &operator=(const Attachment &) = delete;

    private:
        ViewRelay &m_relay;
        SessionView *m_previous;
    };

    void setStatusText(const QString &text) override { m_target->setStatusText(text); }
    void setToolbarEnabled(const ToolbarRow &row) override { m_target->setToolbarEnabled(row); }
    void showMessage(const QString &text) override { m_target->showMessage(text); }
    void showMessageWithReason(const QString &text, const QString &reason) override
    {
        m_target->showMessageWithReason(text, reason);
    }
    void setSystemTimeText(const QString &text) override { m_target->setSystemTimeText(text); }
    void setReceivedTimeText(const QString &text) override { m_target->setReceivedTimeText(text); }
    void beep() override { m_target->beep(); }
    void setCallSummaryText(const QString &text) override { m_target->setCallSummaryText(text); }
    bool ask(Question question, const QString &fact, const QString &text) override
    {
        return m_target->ask(question, fact, text);
    }
    bool shows(const SessionView *view) const { return m_target == view; }

private:
    NullSessionView m_nothing;
    SessionView *m_target = &m_nothing;
};

} // namespace tocksmith
