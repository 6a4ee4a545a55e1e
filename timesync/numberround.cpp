#include "numberround.h"

#include "redial.h"
#include "syncsession.h"

#include <utility>

namespace tocksmith {

namespace {

// The view of every call but the round's last: all goes through, but the
// messages wait until it is known whether the round goes on.
class HeldMessagesView final : public SessionView {
public:
    explicit HeldMessagesView(SessionView &shown)
        : m_shown(shown)
    {
    }

    void setStatusText(const QString &text) override { m_shown.setStatusText(text); }
    void setToolbarEnabled(const ToolbarRow &row) override { m_shown.setToolbarEnabled(row); }
    void showMessage(const QString &text) override { m_held << text; }
    void setSystemTimeText(const QString &text) override { m_shown.setSystemTimeText(text); }
    void setReceivedTimeText(const QString &text) override { m_shown.setReceivedTimeText(text); }
    void beep() override { m_shown.beep(); }
    void setCallSummaryText(const QString &text) override { m_shown.setCallSummaryText(text); }
    bool ask(Question question, const QString &fact, const QString &text) override
    {
        return m_shown.ask(question, fact, text);
    }

    void show()
    {
        for (const QString &text : std::exchange(m_held, {}))
            m_shown.showMessage(text);
    }
    void drop() { m_held.clear(); }

private:
    SessionView &m_shown;
    QStringList m_held;
};

} // namespace

RoundOutcome RunNumberRound(Context &ctx, const QStringList &numbers, const SampleSinks &sinks,
                            const NextNumberNote &noteNext)
{
    TimeSettings &time = ctx.timeSettings;
    const QString settingsNumber = time.phoneNumber;
    const QStringList round = numbers.isEmpty() ? QStringList{settingsNumber} : numbers;
    SessionView *const shown = ctx.view;
    HeldMessagesView held(*shown);

    const NumberRound result = DialRound(static_cast<int>(round.size()), [&](int index) {
        time.phoneNumber = round.at(index);
        time.dialPosition = index + 1;
        time.dialCount = static_cast<int>(round.size());
        const bool last = index + 1 == round.size();
        ctx.view = last ? shown : &held;
        const CallOutcome call = RunSyncSession(ctx, sinks);
        ctx.view = shown;
        if (!last && ShouldTryNextNumber(call)) {
            held.drop();
            if (noteNext)
                noteNext(call, index + 1);
        } else {
            held.show();
        }
        return call;
    });

    time.phoneNumber = settingsNumber;
    time.dialPosition = time.dialCount = 1;
    RoundOutcome outcome;
    outcome.call = result.outcome;
    outcome.dialled = result.last + 1;
    if (result.outcome.answered)
        outcome.answered = round.at(result.last);
    return outcome;
}

} // namespace tocksmith
