// The line of a call as calls.log keeps it ("line"): the figures of the
// modem's own report that say most about the line, and the verdict on it.
// Older lines have none; a line's object that cannot be read is left out.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tocksmith {

struct CallLine {
    std::optional<int> roundTripMs;      // the modem's measured round trip
    std::optional<int> receivedLevelDbm; // dBm, negative
    std::optional<int> transmitLevelDbm;
    std::optional<int> noiseLevelDbm;
    std::optional<int> retrains;      // requested by either end
    std::optional<int> carrierLosses; // temporary ones
    std::optional<int> terminationCause;
    QString termination; // the cause in words
    int echoes = 0;      // the service's round trips judged beside the report
    bool packetSwitched = false;
    std::optional<double> accuracyMs; // when packet-switched: ± this
    QString verdict;                  // why, and what accuracy to expect

    bool operator==(const CallLine &) const = default;
};

// {"roundTripMs", "receivedDbm", "transmitDbm", "noiseDbm", "retrains",
// "carrierLosses", "terminationCause", "termination", "echoes",
// "packetSwitched", "accuracyMs", "verdict"}, the figures left out when not
// reported.
QJsonObject CallLineJson(const CallLine &line);
std::optional<CallLine> CallLineFromJson(const QJsonObject &json);

// "round trip 90 ms, received -21 dBm, transmitted -12 dBm, noise -70 dBm,
// 0 retrains, ended: hung up by the computer (ATH). The line looks …".
QString CallLineText(const CallLine &line);

} // namespace tocksmith
