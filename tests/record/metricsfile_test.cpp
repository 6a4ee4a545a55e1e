// The metrics file, parsed back as node_exporter's textfile collector reads
// it: every sample a gauge with its HELP and TYPE, the figures those of the
// record, and the file replaced whole.
#include "clockstability.h"
#include "driftestimate.h"
#include "fedcalls.h"
#include "metricsfile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tocksmith;

namespace {

const QDateTime kFirstCall(QDate(2026, 11, 16), QTime(0, 23, 5), Qt::UTC);

CallEntry LoggedCall(int day, ClockAction clock, std::optional<double> offset)
{
    CallEntry call;
    call.start = kFirstCall.addDays(day);
    call.service = "NIST";
    call.number = "13034944774";
    call.ok = offset.has_value();
    call.result = call.ok ? QStringLiteral("received") : QStringLiteral("Busy");
    call.offsetSeconds = offset;
    call.calibrated = call.ok && day % 2 == 0;
    call.samples = call.ok ? 5 + day : 0;
    call.clock = clock;
    return call;
}

// The samples of a text exposition, by name. Fails the test on a sample
// without its HELP and TYPE gauge lines, a line of another shape, or a name
// given twice.
QMap<QString, double> Parse(const QByteArray &text)
{
    QMap<QString, double> samples;
    QMap<QString, QString> help;
    QMap<QString, QString> type;
    EXPECT_TRUE(text.endsWith('\n'));
    for (const QString &line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ');
        if (line.startsWith("# HELP ")) {
            EXPECT_GE(words.size(), 4) << line.toStdString();
            help[words.value(2)] = line;
        } else if (line.startsWith("# TYPE ")) {
            EXPECT_EQ(words.size(), 4) << line.toStdString();
            type[words.value(2)] = words.value(3);
        } else {
            EXPECT_EQ(words.size(), 2) << line.toStdString();
            const QString &name = words[0];
            EXPECT_TRUE(QRegularExpression("^tocksmith_[a-z_]+$").match(name).hasMatch())
                << line.toStdString();
            EXPECT_TRUE(help.contains(name)) << "no HELP before " << line.toStdString();
            EXPECT_EQ(type.value(name), "gauge") << line.toStdString();
            EXPECT_FALSE(samples.contains(name)) << line.toStdString();
            bool ok = false;
            samples[name] = words.value(1).toDouble(&ok);
            EXPECT_TRUE(ok) << line.toStdString();
        }
    }
    return samples;
}

double UnixTime(int day)
{
    return double(kFirstCall.addDays(day).toSecsSinceEpoch());
}

TEST(Metrics, TheLastCallTheLastGoodOneAndTheFailuresSince)
{
    QList<CallEntry> calls;
    for (int day = 0; day < 5; ++day)
        calls << LoggedCall(day, ClockAction::Set, day == 0 ? 2.0 : 0.432);
    calls << LoggedCall(5, ClockAction::Left, 0.5) << LoggedCall(6, ClockAction::Left, std::nullopt)
          << LoggedCall(7, ClockAction::Left, std::nullopt);

    const QMap<QString, double> after2Failures = Parse(MetricsText(calls));
    const QMap<QString, double> expected{
        {"tocksmith_last_check_timestamp_seconds", UnixTime(7)},
        {"tocksmith_last_check_skipped", 0},
        {"tocksmith_last_call_timestamp_seconds", UnixTime(7)},
        {"tocksmith_last_call_success", 0},
        {"tocksmith_last_success_timestamp_seconds", UnixTime(5)},
        {"tocksmith_last_offset_seconds", 0.5},
        {"tocksmith_last_calibrated", 0},
        {"tocksmith_last_samples", 10},
        {"tocksmith_consecutive_failures", 2},
        {"tocksmith_drift_seconds_per_day", 0.432},
        {"tocksmith_drift_calls", 5},
    };
    EXPECT_EQ(after2Failures, expected);

    calls << LoggedCall(8, ClockAction::Set, 1.728);
    const QMap<QString, double> good = Parse(MetricsText(calls));
    EXPECT_EQ(good["tocksmith_last_call_success"], 1);
    EXPECT_EQ(good["tocksmith_last_success_timestamp_seconds"], UnixTime(8));
    EXPECT_EQ(good["tocksmith_last_offset_seconds"], 1.728);
    EXPECT_EQ(good["tocksmith_last_calibrated"], 1);
    EXPECT_EQ(good["tocksmith_consecutive_failures"], 0);
    EXPECT_DOUBLE_EQ(good["tocksmith_drift_seconds_per_day"], *EstimateDrift(calls).secondsPerDay);
}

// What is not known is left out rather than given as a value that could be
// mistaken for one: no offset before the first good call, no drift before
// two sets. The time of the last success is 0, so that an alarm on its age
// fires.
TEST(Metrics, WhatIsNotKnownYetIsLeftOut)
{
    const QMap<QString, double> failures = Parse(MetricsText(
        {LoggedCall(0, ClockAction::Left, std::nullopt), LoggedCall(1, ClockAction::Left, std::nullopt)}));
    EXPECT_EQ(failures,
              (QMap<QString, double>{{"tocksmith_last_check_timestamp_seconds", UnixTime(1)},
                                     {"tocksmith_last_check_skipped", 0},
                                     {"tocksmith_last_call_timestamp_seconds", UnixTime(1)},
                                     {"tocksmith_last_call_success", 0},
                                     {"tocksmith_last_success_timestamp_seconds", 0},
                                     {"tocksmith_consecutive_failures", 2}}));

    const QMap<QString, double> one = Parse(MetricsText({LoggedCall(0, ClockAction::Set, 0.25)}));
    EXPECT_EQ(one.value("tocksmith_last_offset_seconds"), 0.25);
    EXPECT_FALSE(one.contains("tocksmith_drift_seconds_per_day"));
    EXPECT_FALSE(one.contains("tocksmith_drift_calls"));
}

// A skipped run is no call: the failures in a row go on across it, neither
// counted nor broken, the last call's figures stay, and the last check is
// the skip.
TEST(Metrics, SkippedRunsAreNoCallsButTheLastCheck)
{
    const auto skip = [](int day) {
        CallEntry entry = LoggedCall(day, ClockAction::Left, std::nullopt);
        entry.kind = EntryKind::Skipped;
        entry.result = QStringLiteral("chronyd is synchronised to 192.168.1.10");
        return entry;
    };
    const CallEntry good = LoggedCall(0, test::FedTo({"chrony-sock"}), 0.25);
    const CallEntry failed = LoggedCall(1, ClockAction::Left, std::nullopt);
    const struct {
        const char *name;
        QList<CallEntry> calls;
        QMap<QString, double> expected; // of the figures below
    } cases[] = {
        {"three skips then a failed call",
         {good, skip(1), skip(2), skip(3), LoggedCall(4, ClockAction::Left, std::nullopt)},
         {{"tocksmith_consecutive_failures", 1},
          {"tocksmith_last_call_success", 0},
          {"tocksmith_last_call_timestamp_seconds", UnixTime(4)},
          {"tocksmith_last_check_skipped", 0},
          {"tocksmith_last_check_timestamp_seconds", UnixTime(4)}}},
        {"skips after a good call",
         {good, skip(1), skip(2)},
         {{"tocksmith_consecutive_failures", 0},
          {"tocksmith_last_call_success", 1},
          {"tocksmith_last_call_timestamp_seconds", UnixTime(0)},
          {"tocksmith_last_check_skipped", 1},
          {"tocksmith_last_check_timestamp_seconds", UnixTime(2)}}},
        {"a skip between failures",
         {good, failed, skip(2), LoggedCall(3, ClockAction::Left, std::nullopt), skip(4)},
         {{"tocksmith_consecutive_failures", 2},
          {"tocksmith_last_call_success", 0},
          {"tocksmith_last_call_timestamp_seconds", UnixTime(3)},
          {"tocksmith_last_check_skipped", 1},
          {"tocksmith_last_check_timestamp_seconds", UnixTime(4)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, double> metrics = Parse(MetricsText(c.calls));
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(metrics.value(it.key(), -1), it.value()) << it.key().toStdString();
        EXPECT_EQ(metrics.value("tocksmith_last_success_timestamp_seconds"), UnixTime(0));
        EXPECT_EQ(metrics.value("tocksmith_last_offset_seconds"), 0.25);
    }

    // Only skipped runs: no call to tell of, and no failure.
    const QMap<QString, double> onlySkips = Parse(MetricsText({skip(0), skip(1)}));
    EXPECT_EQ(onlySkips,
              (QMap<QString, double>{{"tocksmith_last_check_timestamp_seconds", UnixTime(1)},
                                     {"tocksmith_last_check_skipped", 1},
                                     {"tocksmith_consecutive_failures", 0}}));
}

// The offset gathered since the last set, at the last check, with its
// bound: from the same prediction the unattended run decides by. Not while
// the bound is unknown, nor after a time daemon was fed.
TEST(Metrics, ThePredictedOffsetAtTheLastCheck)
{
    const double offsets[] = {2.0, 0.432, 0.436, 0.429, 0.433, 0.430, 0.435, 0.431};
    QList<CallEntry> calls;
    for (int day = 0; day < 8; ++day)
        calls << LoggedCall(day, ClockAction::Set, offsets[day]);
    CallEntry skipped = LoggedCall(9, ClockAction::Left, std::nullopt);
    skipped.kind = EntryKind::Skipped;
    calls << skipped;

    const PredictedError prediction = PredictError(calls, skipped.when());
    ASSERT_TRUE(prediction.offsetSeconds && prediction.boundSeconds) << prediction.unknown.toStdString();
    EXPECT_NEAR(*prediction.offsetSeconds, 2 * 0.432, 0.01);
    const QMap<QString, double> metrics = Parse(MetricsText(calls));
    EXPECT_EQ(metrics.value("tocksmith_predicted_offset_seconds", -1),
              QString::number(*prediction.offsetSeconds, 'f', 6).toDouble());
    EXPECT_EQ(metrics.value("tocksmith_predicted_offset_bound_seconds", -1),
              QString::number(*prediction.boundSeconds, 'f', 6).toDouble());

    const struct {
        const char *name;
        QList<CallEntry> calls;
    } unknown[] = {
        {"too few calls for the bound", calls.mid(4)},
        {"a daemon fed since", calls.mid(0, 8) << LoggedCall(8, test::FedTo({"chrony-sock"}), 0.01)},
    };
    for (const auto &c : unknown) {
        const QMap<QString, double> without = Parse(MetricsText(c.calls));
        EXPECT_FALSE(without.contains("tocksmith_predicted_offset_seconds")) << c.name;
        EXPECT_FALSE(without.contains("tocksmith_predicted_offset_bound_seconds")) << c.name;
    }
}

// A call made while the system clock read years ahead is dated by the
// service's time of its start, so its age is true.
TEST(Metrics, TimesAreTheServicesWhenTheRecordHasThem)
{
    CallEntry call = LoggedCall(0, ClockAction::Set, -5.0 * 365 * 86400);
    call.serviceStart = call.start.addSecs(-5LL * 365 * 86400);
    call.start = kFirstCall;
    const QMap<QString, double> metrics = Parse(MetricsText({call}));
    const double serviceStart = double(call.serviceStart->toSecsSinceEpoch());
    EXPECT_EQ(metrics["tocksmith_last_call_timestamp_seconds"], serviceStart);
    EXPECT_EQ(metrics["tocksmith_last_success_timestamp_seconds"], serviceStart);
    EXPECT_EQ(metrics["tocksmith_last_check_timestamp_seconds"], serviceStart);
}

// The call just made counts as the record will read it back, so the file and
// the console agree to the second and the microsecond.
TEST(Metrics, TheCallJustMadeCountsAsItsRecordLineReadsBack)
{
    CallEntry call = LoggedCall(1, ClockAction::Set, 0.43212345);
    call.start = call.start.addMSecs(789);

    const QList<CallEntry> calls = CallsWith({LoggedCall(0, ClockAction::Set, 0)}, call);

    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].start, kFirstCall.addDays(1));
    EXPECT_EQ(calls[1].offsetSeconds, 0.432123);
    const QMap<QString, double> metrics = Parse(MetricsText(calls));
    EXPECT_EQ(metrics["tocksmith_last_call_timestamp_seconds"], UnixTime(1));
    EXPECT_EQ(metrics["tocksmith_drift_seconds_per_day"], 0.432123);
}

TEST(MetricsFile, ReplacedWholeWithNothingLeftBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tocksmith.prom");
    // The service writes with the umask of its unit.
    const mode_t umaskBefore = ::umask(077);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });

    ASSERT_EQ(WriteMetricsFile(path, "first 1\n"), QString());
    ASSERT_EQ(WriteMetricsFile(path, "second 2\n"), QString());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second 2\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tocksmith.prom"});
    // node_exporter runs as a user of its own.
    EXPECT_TRUE(file.permissions() & QFile::ReadOther);
}

TEST(MetricsFile, AFileThatCannotBeWrittenGivesOneWarning)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"missing folder", dir.filePath("gone/tocksmith.prom")},
        {"a folder in its place", dir.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString warning = WriteMetricsFile(c.path, "x 1\n");
        EXPECT_TRUE(
            warning.startsWith("The metrics file " + QDir::toNativeSeparators(c.path) + " was not written: "))
            << warning.toStdString();
        EXPECT_FALSE(warning.contains('\n'));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
