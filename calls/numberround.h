// One round over a service's numbers: each is dialled in turn, at once,
// while the call before failed in a way another number may mend (busy, no
// answer, no dial tone; DialRound decides). The session dials the number in
// the settings record, so the round puts each there for its call and puts the
// settings' own back afterwards: Options and the settings file never see a
// number of the round.
//
// A failure the next number mends is not the user's to acknowledge: its
// message is held back (the window would stop on a message box) and shown
// only when it ends the round. The status line says which number is being
// dialled ("Dialing 2 of 3").
#pragma once

#include "calloutcome.h"
#include "context.h"
#include "timesample.h"

#include <QStringList>

#include <functional>

namespace tocksmith {

struct RoundOutcome {
    CallOutcome call; // the round's last call
    QString answered; // the number whose service answered, if one did
    int dialled = 0;  // numbers dialled
};

// Told of each call the round goes on from, and the number it goes on to
// (from 0).
using NextNumberNote = std::function<void(const CallOutcome &call, int nextIndex)>;

// Dials `numbers` (the settings' phone number alone when empty) as one
// round, each call feeding `sinks`; a whole call each, so the whole context.
RoundOutcome RunNumberRound(Context &ctx, const QStringList &numbers, const SampleSinks &sinks = {},
                            const NextNumberNote &noteNext = {});

} // namespace tocksmith
