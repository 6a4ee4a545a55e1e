// The table of sinks: one row per kind of time daemon a call can feed, as a
// reference-clock driver table has one per driver. A row holds all the
// program knows of its kind beyond the sink itself: the console's option
// and its value, the word calls.log keeps for a call that fed it, how the
// history window shows such calls, and the factory that opens one. Nothing
// outside the table names a kind of sink: the console reads its options
// from the rows, the record its words, the history window its series, so
// that a new sink is its row, its file and its test (docs/hacking.md).
//
//   const SinkKind *kind = SinkKindOfOption(u"--ntp-shm");  // "--ntp-shm=2" too
//   const std::optional<QString> unit = kind->readValue(u"2"sv);
//   OpenedSink opened = kind->open(*unit, kChronySamplesPerCall);
//   if (!opened.sink)
//       fail(opened.error);                   // names the socket or the unit
//
// A call feeds any number of sinks, of one kind or several (two units of
// shared memory, and chronyd's socket beside them): each sample goes to each
// in turn (SampleSinks). The rows of a daemon this platform lacks stay in
// the table, so that the options and the record read alike everywhere;
// their factory refuses with a message that says so (sinks_windows.cpp).
#pragma once

#include "timesample.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace tocksmith {

// chronyd's reference clock makes a measurement at a poll only from four or
// more samples that came since the poll before (its default median filter);
// fewer wait in the filter for the next poll, for a daily call the next day.
// A call's samples, one a second, may straddle a poll: seven in a row leave
// four on one side of it whatever the poll interval, from 4 s (poll 2) up.
inline constexpr int kChronySamplesPerCall = 7;
// The fewest that make one measurement, in the call's last poll at least.
inline constexpr int kChronySamplesForAMeasurement = 4;

// The shapes of the history chart's marks for a kind's calls; the window
// draws each its own way, in the colour of calls a daemon took.
enum class ChartMark {
    Diamond,
    Square,
    Pentagon,
};

struct OpenedSink {
    std::unique_ptr<TimeSampleSink> sink; // null when it could not be opened
    QString error;                        // why not, naming the socket or unit
};

struct SinkKind {
    // The console's option without its dashes ("chrony-sock"), which is
    // also the kind's key, and what its value is called in the usage.
    const char *key;
    const char *valueName;
    // The option's description in the usage, a line each, without indent.
    const char *help;
    // Who sets the clock when this kind is fed, for the console's refusal of
    // --set beside it ("chronyd").
    const char *clockKeeper;
    // The value as the sink takes it ("2" for "02"), or nothing when it
    // names none; valueNeeds says what it must be ("a number from 0 to 255").
    // Both null when any value goes, as it is.
    std::optional<QString> (*readValue)(const QString &value);
    const char *valueNeeds;
    // calls.log's "clock" for a call that fed it is "fed to" and this name
    // ("fed to chrony"); released words stay, so that old records and the
    // scripts reading them keep their meaning.
    const char *recordName;
    // The history window: the legend of its calls' series, the line that
    // ends a call's hover text, and its mark.
    const char *legend;
    const char *toolTip;
    ChartMark mark;
    // The sink for the value, opened; a call stays on the line until
    // `samplesPerCall` samples went to it.
    OpenedSink (*open)(const QString &value, int samplesPerCall);
};

// The rows, in the order the usage lists them and a call's record names them.
std::span<const SinkKind> SinkKinds();
// The row of a key ("ntp-shm"); null for none.
const SinkKind *SinkKindNamed(QStringView key);
// The row whose option the argument is ("--ntp-shm", "--ntp-shm=2"); null for none.
const SinkKind *SinkKindOfOption(QStringView argument);
// The row recorded by this name ("SHM"); null for none.
const SinkKind *SinkKindRecordedAs(QStringView recordName);
// "--chrony-sock"
QString SinkOption(const SinkKind &kind);

// A sink the console was asked for, by its kind and its option's value as
// the kind reads it.
struct SinkRequest {
    const SinkKind *kind = nullptr;
    QString value;
    bool operator==(const SinkRequest &) const = default;
};

} // namespace tocksmith
