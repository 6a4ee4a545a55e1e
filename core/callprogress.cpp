#include "callprogress.h"

#include <chrono>

namespace tocksmith {

QString CallProgressText(const Session &session, MonoTime now)
{
    using namespace std::chrono;
    switch (session.state) {
    case StateRunning: {
        if (!session.callStarted)
            return {};
        const auto elapsed = std::max<qint64>(0, duration_cast<seconds>(now - *session.callStarted).count());
        if (session.secondsTaken <= 0)
            return QStringLiteral("%1 s").arg(elapsed);
        return session.secondsTaken == 1
            ? QStringLiteral("%1 s, 1 sample").arg(elapsed)
            : QStringLiteral("%1 s, %2 samples").arg(elapsed).arg(session.secondsTaken);
    }
    case StateHangingUp:
    case StateReceived: {
        if (!session.received.markerArrival)
            return {};
        const MonoTime left = kMostReceivedAge - (now - *session.received.markerArrival);
        if (left <= MonoTime::zero())
            return QStringLiteral("Too old to set");
        // Counted down in whole seconds, rounded up, so 0:00 never shows
        // while the time may still be set.
        const qint64 secondsLeft = ceil<seconds>(left).count();
        return QStringLiteral("Update within %1:%2")
            .arg(secondsLeft / 60)
            .arg(secondsLeft % 60, 2, 10, QChar(u'0'));
    }
    default: return {};
    }
}

} // namespace tocksmith
