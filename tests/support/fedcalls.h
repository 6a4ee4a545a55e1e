// Calls that fed time daemons, as the record keeps them, for the tests of
// the record and of what is drawn from it: the kinds of sink by their keys
// in the table of sinks.
//
//   entry.clock = test::FedTo({"chrony-sock"});             // "fed to chrony"
//   entry.clock = test::FedTo({"chrony-sock", "ntp-shm"});  // "fed to chrony and SHM"
#pragma once

#include "callrecord.h"
#include "sinktable.h"

#include <initializer_list>

namespace tocksmith::test {

inline ClockAction FedTo(std::initializer_list<const char *> keys)
{
    QList<const SinkKind *> kinds;
    for (const char *key : keys)
        kinds << SinkKindNamed(QString::fromLatin1(key));
    return ClockAction::FedTo(kinds);
}

} // namespace tocksmith::test
