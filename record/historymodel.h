// What the history window shows, without a widget: the points of its chart
// with their hover texts, the axes' ranges and the lines of text above it,
// so that a test reads them from the record alone and the window only draws.
//
// Each good call is a point, its offset against its start (the service's
// where the record has it, CallEntry::when): calls that set the
// clock apart from those that only measured and those that fed a daemon,
// a series for each kind in the table of sinks, since only the first say
// what the clock did on its own (see driftestimate.h). A call that fed
// several kinds is drawn in the series of the first it fed, and its hover
// text names them all.
// Failed calls have no offset; they sit in a strip along the time axis,
// below every offset, with their reason on hover, and so do the calls the
// user hung up and the unattended runs that found no call was needed, each
// in marks of their own and counted apart: neither is a failure of the
// modem path. A record with no good call gets a sentence instead of a
// chart, which would be empty.
//
// The time axis is labelled for its span: hours for a day or two, dates
// with hours for a week, dates for a month, months for years, its ticks at
// whole hours, days or weeks of the zone shown where they can be.
//
//   const HistoryView view = MakeHistoryView(record.readLast(kEveryCall).entries,
//   QTimeZone::systemTimeZone());
#pragma once

#include "callrecord.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTimeZone>

namespace tocksmith {

enum class HistoryMark {
    ClockSet,
    Measured,
    Fed, // a series for each kind of sink
    Failed,
    Cancelled, // the user hung up
    Skipped,   // no call was needed
};

struct HistoryPoint {
    QPointF at; // x: milliseconds since 1970 (UTC), y: offset in seconds
    QString toolTip;
};

struct HistorySeries {
    HistoryMark mark;
    QString name;                   // for the legend
    const SinkKind *sink = nullptr; // with Fed: the kind whose calls these are
    QList<HistoryPoint> points;
};

struct HistoryView {
    QString emptyText; // when not empty, shown instead of the chart
    // One per HistoryMark in its order, Fed one per kind of sink in the
    // table's; some may have no point.
    QList<HistorySeries> series;
    qint64 fromMs = 0; // the time axis
    qint64 toMs = 0;
    int timeTicks = 2;  // from fromMs to toMs, evenly
    QString timeFormat; // of the time axis' labels (QDateTime::toString)
    double lowest = 0;  // the offset axis
    double highest = 0;
    double offsetStep = 0;   // between its ticks, 1, 2 or 5 times a power of ten
    int offsetDecimals = 0;  // for its labels, as many as the step needs
    double failureLevel = 0; // where failures sit: a strip along the time axis
    QString driftText;       // DriftText
    QString lastGoodText;    // LastGoodCallText in zone
    QString callsText;       // how many calls, since when, how many failed, cancelled, skipped

    // The series of a mark (of Fed: of that kind); its index in `series`.
    qsizetype seriesIndex(HistoryMark mark, const SinkKind *sink = nullptr) const;
    const HistorySeries &seriesOf(HistoryMark mark, const SinkKind *sink = nullptr) const
    {
        return series.at(seriesIndex(mark, sink));
    }
};

// The time axis for calls from firstMs to lastMs shown in zone: its range,
// ticks and label format, set into view.
void SetTimeAxis(HistoryView &view, qint64 firstMs, qint64 lastMs, const QTimeZone &zone);

// calls oldest first, as CallRecord reads them; times are shown in zone.
HistoryView MakeHistoryView(const QList<CallEntry> &calls, const QTimeZone &zone);

} // namespace tocksmith
