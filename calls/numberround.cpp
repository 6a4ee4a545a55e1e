#include "numberround.h"

#include "redial.h"
#include "sessionstate.h"
#include "syncsession.h"

#include <utility>

namespace tocksmith {

RoundOutcome RunNumberRound(Context &ctx, const QStringList &numbers, const SampleSinks &sinks,
                            const NextNumberNote &noteNext)
{
    TimeSettings &time = ctx.timeSettings;
    const QString settingsNumber = time.phoneNumber;
    const QStringList round = numbers.isEmpty() ? QStringList{settingsNumber} : numbers;

    const NumberRound result = DialRound(static_cast<int>(round.size()), [&](int index) {
        time.phoneNumber = round.at(index);
        ctx.session.dialPosition = index + 1;
        ctx.session.dialCount = static_cast<int>(round.size());
        const bool last = index + 1 == round.size();
        // Every call but the round's last keeps its messages until it is
        // known whether the round goes on.
        ctx.session.holdFailureMessages = !last;
        const CallOutcome call = RunSyncSession(ctx, sinks);
        ctx.session.holdFailureMessages = false;
        const QList<CallOutcome> held = std::exchange(ctx.session.heldFailures, {});
        if (!last && ShouldTryNextNumber(call)) {
            if (noteNext)
                noteNext(call, index + 1);
        } else {
            for (const CallOutcome &failure : held)
                ShowFailureMessage(ctx.devices.view, failure);
        }
        return call;
    });

    time.phoneNumber = settingsNumber;
    ctx.session.dialPosition = ctx.session.dialCount = 1;
    RoundOutcome outcome;
    outcome.call = result.outcome;
    outcome.dialled = result.last + 1;
    if (result.outcome.answered)
        outcome.answered = round.at(result.last);
    return outcome;
}

} // namespace tocksmith
