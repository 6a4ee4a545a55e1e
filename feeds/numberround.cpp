#include "numberround.h"

#include "redial.h"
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
        time.dialPosition = index + 1;
        time.dialCount = static_cast<int>(round.size());
        const bool last = index + 1 == round.size();
        // Every call but the round's last keeps its messages until it is
        // known whether the round goes on.
        ctx.holdFailureMessages = !last;
        const CallOutcome call = RunSyncSession(ctx, sinks);
        ctx.holdFailureMessages = false;
        const QStringList held = std::exchange(ctx.heldFailureMessages, {});
        if (!last && ShouldTryNextNumber(call)) {
            if (noteNext)
                noteNext(call, index + 1);
        } else {
            for (const QString &text : held)
                ctx.devices.view.showMessage(text);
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
