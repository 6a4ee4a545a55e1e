// The record of calls: one JSON line per call in calls.log in the settings
// folder, for the user who wants to know what the unattended runs did.
//
//   CallRecord record(settingsDir);
//   CallEntry entry;
//   entry.start = startUtc; entry.service = "NIST"; entry.number = number;
//   entry.ok = true; entry.result = receivedText; entry.offsetSeconds = 0.412;
//   entry.calibrated = true; entry.samples = 12;
//   entry.clock = ClockAction::FedTo({SinkKindNamed(u"chrony-sock")}); // "fed to chrony"
//   if (const QString warning = record.append(entry); !warning.isEmpty())
//       tell(warning);                          // the call itself stands
//
//   std::fputs(qPrintable(HistoryTable(record.readLast(kHistoryRows).entries)), stdout);
//
// A line is appended with one write() to a file opened for appending, so a
// crash leaves whole lines; a line cut short by a crash or a full disk is
// skipped when reading and closed off by the next append. Past
// kCallRecordCap the oldest lines are dropped, down to kCallRecordKept, by
// replacing the file with its newest part. Programs recording at once (the
// window, the daily service, a run by hand) take turns: each holds the file's
// lock (flock) while it appends and shortens, so no line goes with the
// dropped ones. Readers need no lock: they see the old file or the new one.
#pragma once

#include "linerecord.h"
#include "sinktable.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tocksmith {

inline constexpr qint64 kCallRecordCap = 1024 * 1024;
inline constexpr qint64 kCallRecordKept = kCallRecordCap * 3 / 4;
inline constexpr int kHistoryRows = 20;
inline constexpr char kCallRecordFileName[] = "calls.log";
// A clock may be decades wrong (a dead battery starts it at 1970); an
// offset beyond a century is no clock's, but a damaged or foreign line, and
// would stretch every figure and axis made from the record.
inline constexpr double kLargestOffsetSeconds = 100 * 365.25 * 86400;

// What the call did with the system clock: left it ("left"), set it
// ("set"), or handed its samples to time daemons, which may have steered
// the clock since, and to which kinds of them: "fed to" and the record name
// of each ("fed to chrony", "fed to SHM"; "fed to chrony and SHM" for two).
struct ClockAction {
    enum Kind { Left, Set, Fed };

    ClockAction(Kind kind = Left)
        : kind(kind)
    {
    }
    // Fed to these kinds of sink; none: left.
    static ClockAction FedTo(QList<const SinkKind *> kinds);

    Kind kind = Left;
    QList<const SinkKind *> fedTo; // with Fed: in the table's order, each once

    bool operator==(const ClockAction &) const = default;
};
// calls.log's word for it, and back: a word no version wrote reads as left.
QString ClockActionText(const ClockAction &action);
ClockAction ClockActionFromText(QStringView text);

// What a line records: a call, a call the user hung up, or a run that
// found no call was needed. A skipped run's line has "kind" and no "ok", so
// that readers that know only calls pass over it; a cancelled call's has
// "kind" beside "ok" false, so that those readers see a call that did not
// receive the time, as it did not.
enum class EntryKind {
    Call,
    Skipped,   // "kind":"skipped", its reason in `result`
    Cancelled, // "kind":"cancelled": the user (or Ctrl-C) hung up
};
// "call", "skipped", "cancelled": the CSV's kind column.
QString EntryKindText(EntryKind kind);

struct CallEntry {
    EntryKind kind = EntryKind::Call;
    QDateTime start; // when the call began (kept in UTC)
    QString service; // "NIST", "USNO" or "TF.583"
    QString number;  // the number dialled (of a round over several, the first)
    bool ok = false;
    QString result; // the received time of a good call, the session's message of a failed one
    std::optional<double> offsetSeconds; // service time minus system time; none after a failure
    bool calibrated = false;
    int samples = 0;
    ClockAction clock = ClockAction::Left;
    // The line delay the service assumed or measured (ms), where its line
    // says so; "delayMs", left out when none, so older readers pass it by.
    std::optional<double> delayMs;
    // How far the offset may be off (ms, 95 %; "uncertaintyMs"), left out
    // when none: after a failure, and in the lines of versions before it.
    std::optional<double> uncertaintyMs;
    // The number whose service answered; "answered", left out when none
    // did, and empty in the lines of versions before it.
    QString answered;
    // When the call began by the service's clock: start corrected by the
    // offset found ("serviceStart"). start is the system clock's, wrong
    // exactly when a call is needed. None without an offset, and in the
    // lines of versions before it.
    std::optional<QDateTime> serviceStart;
    // The samples a time daemon took from the call ("samplesSent"), whether
    // or not the call got its time; none when it fed no daemon.
    std::optional<int> samplesSent;
    // What the modem reported of the line after the call, and the verdict
    // on it ("line", linerecord.h); none when it reported nothing, and in
    // the lines of versions before it.
    std::optional<CallLine> line;

    // The call's moment as well as it is known: the service's, else the
    // system's start. The drift, the history's axis and the age of the last
    // good call go by it.
    QDateTime when() const { return serviceStart.value_or(start); }

    bool operator==(const CallEntry &) const = default;
};

// One line of calls.log, without its newline, and back. A line that is not a
// call (a torn or foreign line, an offset no clock can have) reads as
// nothing.
QByteArray CallEntryLine(const CallEntry &entry);
std::optional<CallEntry> ParseCallEntryLine(QByteArrayView line);

struct CallHistory {
    QList<CallEntry> entries; // oldest first
    QString warning;          // the file exists but could not be read
};

class CallRecord {
public:
    explicit CallRecord(const QString &settingsDir);

    QString path() const { return m_path; }
    // Appends one line and keeps the file within its cap. Returns one warning
    // text when the call could not be recorded or the file not shortened;
    // empty when all went well.
    QString append(const CallEntry &entry) const;
    // The newest `count` calls that can be read; corrupt lines are skipped,
    // and a later line for the same received call (start, service, number)
    // stands for it in its place.
    CallHistory readLast(int count) const;

private:
    QString trim(const QByteArray &all) const;

    QString m_path;
};

// The calls as a text table, one row each, oldest first, under a header line.
// Control characters in the record's texts are shown escaped ("\x1b"), never
// passed to the terminal.
QString HistoryTable(const QList<CallEntry> &entries);

} // namespace tocksmith
