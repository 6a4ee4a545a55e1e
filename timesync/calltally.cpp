#include "calltally.h"

#include "sessionstate.h"
#include "setsystemclock.h"
#include "syncsession.h"
#include "timeservice.h"

#include <utility>

namespace tocksmith {

QString CallTally::takeSample(const TimeSample &sample)
{
    if (m_next) {
        // A sample the sink refused was not used.
        if (QString refusal = m_next->takeSample(sample); !refusal.isEmpty())
            return refusal;
    }
    ++m_samples;
    return {};
}

void CallTally::reset()
{
    m_samples = 0;
}

CallEntry CallTally::entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                           const QString &failureMessage) const
{
    CallEntry entry;
    entry.start = start.toUTC();
    entry.service = QString::fromLatin1(ServiceFor(ctx.timeSettings).name);
    entry.number = ctx.timeSettings.phoneNumber;
    entry.ok = ctx.sessionState == StateReceived;
    entry.clock = clock;
    if (entry.ok) {
        const ReceivedTime &received = ctx.receivedTime;
        entry.result = received.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        entry.offsetSeconds = received.offsetSeconds;
        entry.calibrated = received.calibrated;
        entry.samples = received.samples;
        entry.delayMs = received.delayMs;
    } else {
        entry.result = failureMessage;
    }
    return entry;
}

namespace {

// Passes everything on to the window's view and keeps the last message, the
// session's own account of a failure.
class MessageTap final : public SessionView {
public:
    explicit MessageTap(SessionView &view)
        : m_view(view)
    {
    }
    void setStatusText(const QString &text) override { m_view.setStatusText(text); }
    void setToolbarEnabled(const ToolbarRow &row) override { m_view.setToolbarEnabled(row); }
    void showMessage(const QString &text) override
    {
        m_lastMessage = text;
        m_view.showMessage(text);
    }
    void setSystemTimeText(const QString &text) override { m_view.setSystemTimeText(text); }
    void setReceivedTimeText(const QString &text) override { m_view.setReceivedTimeText(text); }
    void beep() override { m_view.beep(); }
    void setCallSummaryText(const QString &text) override { m_view.setCallSummaryText(text); }
    bool ask(Question question, const QString &fact, const QString &text) override
    {
        return m_view.ask(question, fact, text);
    }

    QString lastMessage() const { return m_lastMessage; }

private:
    SessionView &m_view;
    QString m_lastMessage;
};

// Told for a call the user hung up, which shows no message of its own.
const char kCancelledText[] = "Session Cancelled";

} // namespace

QString RunRecordedSyncSession(Context &ctx, CallEntry *recorded)
{
    MessageTap tap(*ctx.view);
    CallTally tally(ctx.sampleSink);
    SessionView *const view = ctx.view;
    TimeSampleSink *const sink = ctx.sampleSink;
    ctx.view = &tap;
    ctx.sampleSink = &tally;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    RunSyncSession(ctx);
    ctx.view = view;
    ctx.sampleSink = sink;
    const QString message =
        tap.lastMessage().isEmpty() ? QString::fromLatin1(kCancelledText) : tap.lastMessage();
    const CallEntry entry = tally.entry(ctx, start, ClockAction::Left, message);
    if (recorded)
        *recorded = entry;
    return CallRecord(ctx.settingsDir).append(entry);
}

QString WindowCalls::dial(Context &ctx)
{
    CallEntry entry;
    const QString warning = RunRecordedSyncSession(ctx, &entry);
    if (ctx.sessionState == StateReceived)
        m_received = entry;
    else
        m_received.reset();
    return warning;
}

QString WindowCalls::update(Context &ctx)
{
    SetSystemClock(ctx);
    if (ctx.sessionState != StateClockSet || !m_received)
        return {};
    CallEntry entry = *std::exchange(m_received, std::nullopt);
    entry.clock = ClockAction::Set;
    return CallRecord(ctx.settingsDir).append(entry);
}

} // namespace tocksmith
