// Setting the computer's clock. The one real implementation per platform is
// chosen at start-up; tests always inject a fake.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tocksmith {

// How a change of the clock ended.
enum class ClockSetOutcome {
    Set,     // the clock was set
    Refused, // it was not: reason says why
    // The user answered No to a question before the change: nothing was
    // changed, and nothing went wrong that needs telling; reason says what
    // stood in the way, for a front end that must report it.
    Declined,
    // The received time was too old to be set (kMostReceivedAge): the
    // session is over, and only a new call brings a time to set.
    Stale,
    // Asked for, and not answered within the setter's wait (an
    // authorisation dialog still open): the change may yet be made. The
    // setter tells the answer when it comes (whenPendingChangeAnswers).
    Pending,
};

struct ClockSetResult {
    ClockSetResult() = default;
    ClockSetResult(ClockSetOutcome outcome, QString reason = {})
        : outcome(outcome),
          reason(std::move(reason))
    {
    }

    bool ok() const { return outcome == ClockSetOutcome::Set; }

    ClockSetOutcome outcome = ClockSetOutcome::Refused;
    QString reason; // for the user, unless the clock was set
    QDateTime utc;  // the instant set, or that was to be set
    // utc minus the system clock just before the change: how far the clock
    // was behind (negative: ahead). Given by the engine, not the setter.
    std::optional<double> stepSeconds;
    // How far utc may have been from the service's time (ms, 95 %): the
    // call's bound, aged to the set.
    std::optional<double> uncertaintyMs;
};

class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    // Sets the system clock to the UTC instant, to the millisecond. The
    // instant names the moment of the call: a setter that cannot apply it at
    // once steps the clock by its distance from the system time instead, so
    // that a wait (an authorisation dialog) does not make the clock late.
    virtual ClockSetResult setSystemClock(const QDateTime &utc) = 0;

    // Whether the system's automatic time synchronisation is on, which would
    // undo a change (and makes the time service refuse one).
    virtual bool automaticSyncOn() { return false; }
    virtual ClockSetResult turnOffAutomaticSync() { return {ClockSetOutcome::Set}; }

    // A change returned as pending still awaits its answer; no other change
    // is asked for meanwhile.
    virtual bool changePending() const { return false; }
    // Runs once, on the event loop, with the answer of the pending change
    // when it comes; replaces a handler given before.
    using LateAnswer = std::function<void(const ClockSetResult &)>;
    virtual void whenPendingChangeAnswers(LateAnswer) {}
    // False only for a front end that may not set the clock at all.
    virtual bool canSet() const { return true; }
};

// The setter of a run that was not asked to set the clock (the console front
// end without --set): it never changes anything.
class NoClockSetter final : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &) override
    {
        return {ClockSetOutcome::Refused,
                QStringLiteral("This system offers the program no way to set the clock.")};
    }
    bool canSet() const override { return false; }
};

} // namespace tocksmith
