#include "callrecord.h"
#include "fedcalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <thread>

namespace tocksmith {
void PrintTo(const CallEntry &entry, std::ostream *os)
{
    *os << CallEntryLine(entry).toStdString();
}
} // namespace tocksmith

using namespace tocksmith;

namespace {

const QDateTime kStart(QDate(2026, 12, 16), QTime(7, 11, 46), Qt::UTC);

CallEntry GoodCall(int n = 0)
{
    CallEntry entry;
    entry.start = kStart.addSecs(n);
    entry.service = "NIST";
    entry.number = "13034944774";
    entry.ok = true;
    entry.result = "2026-12-16 02:11:47";
    entry.offsetSeconds = 0.4126;
    entry.calibrated = true;
    entry.samples = 12;
    entry.clock = test::FedTo({"chrony-sock"});
    return entry;
}

CallEntry FailedCall(int n = 0)
{
    CallEntry entry;
    entry.start = kStart.addSecs(n);
    entry.service = "USNO";
    entry.number = "12027621594";
    entry.result = "Busy";
    return entry;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

TEST(CallRecord, LinesReadBackAsWritten)
{
    CallEntry quoted = FailedCall();
    quoted.result = "Modem Not Responding To Initialization String: AT\"&F\\2 é";
    CallEntry set = GoodCall();
    set.offsetSeconds = -0.000125;
    set.calibrated = false;
    set.clock = ClockAction::Set;
    CallEntry shm = GoodCall();
    shm.clock = test::FedTo({"ntp-shm"});
    for (const CallEntry &entry : {GoodCall(), FailedCall(), quoted, set, shm}) {
        const QByteArray line = CallEntryLine(entry);
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_EQ(ParseCallEntryLine(line), entry) << line.toStdString();
    }
    EXPECT_EQ(CallEntryLine(GoodCall()),
              R"({"start":"2026-12-16T07:11:46Z","service":"NIST","number":"13034944774","ok":true,)"
              R"("result":"2026-12-16 02:11:47","offset":0.412600,"calibrated":true,"samples":12,)"
              R"("clock":"fed to chrony"})");
    EXPECT_TRUE(CallEntryLine(FailedCall()).contains(R"("offset":null)"));
}

// calls.log's word for what a call did with the clock. The words released
// stay as they were, so that old records and the scripts reading them keep
// their meaning; a call that fed several kinds names each, in the table's
// order; a word no version wrote, or a kind this one does not know, reads
// as a clock left alone.
TEST(CallRecord, TheClockWordOfEachKindFedAndOfSeveral)
{
    const struct {
        ClockAction clock;
        const char *word;
    } cases[] = {
        {ClockAction::Left, "left"},
        {ClockAction::Set, "set"},
        {test::FedTo({"chrony-sock"}), "fed to chrony"},
        {test::FedTo({"ntp-shm"}), "fed to SHM"},
        {test::FedTo({"ntp-shm", "chrony-sock"}), "fed to chrony and SHM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ClockActionText(c.clock), QLatin1String(c.word));
        EXPECT_EQ(ClockActionFromText(QString::fromLatin1(c.word)), c.clock);
        CallEntry entry = GoodCall();
        entry.clock = c.clock;
        EXPECT_TRUE(CallEntryLine(entry).contains(QByteArray(R"("clock":")") + c.word + '"'));
    }
    for (const char *unknown : {"fed to ntpd", "fed to chrony and", "fed", "stepped", ""})
        EXPECT_EQ(ClockActionFromText(QString::fromLatin1(unknown)), ClockAction::Left) << unknown;
}

// A round over several numbers records the one that answered beside the
// first dialled; a line of an older version has none and still reads.
TEST(CallRecord, TheNumberThatAnsweredIsRecordedAndShownInTheTable)
{
    CallEntry round = GoodCall();
    round.number = "5550100";
    round.answered = "5550123";
    const QByteArray line = CallEntryLine(round);
    EXPECT_TRUE(line.contains(R"("number":"5550100","answered":"5550123",)")) << line.toStdString();
    EXPECT_EQ(ParseCallEntryLine(line), round);

    CallEntry old = GoodCall();
    old.number = "5550199";
    const std::optional<CallEntry> read = ParseCallEntryLine(CallEntryLine(old));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->answered.isEmpty());

    const QString table = HistoryTable({round, old});
    EXPECT_TRUE(table.contains("5550123")) << table.toStdString();
    EXPECT_FALSE(table.contains("5550100")) << table.toStdString();
    EXPECT_TRUE(table.contains("5550199")) << table.toStdString();
}

TEST(CallRecord, AppendsToCallsLogAndReadsTheNewestOldestFirst)
{
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    EXPECT_EQ(record.path(), dir.filePath("calls.log"));
    EXPECT_TRUE(record.readLast(kHistoryRows).entries.isEmpty());
    EXPECT_TRUE(record.readLast(kHistoryRows).warning.isEmpty());

    for (int n = 0; n < 25; ++n)
        ASSERT_EQ(record.append(n % 2 ? FailedCall(n) : GoodCall(n)), QString());

    const CallHistory last = record.readLast(kHistoryRows);
    EXPECT_TRUE(last.warning.isEmpty());
    ASSERT_EQ(last.entries.size(), kHistoryRows);
    EXPECT_EQ(last.entries.first(), FailedCall(5));
    EXPECT_EQ(last.entries.last(), GoodCall(24));
    EXPECT_EQ(ReadAll(record.path()).count('\n'), 25);
}

// The window records a call when it ends, and again as set when Update then
// sets the clock: the later line stands for the call, in the call's place. A
// call of another number at the same second is another call, and failed calls
// are never merged.
TEST(CallRecord, ALaterLineForTheSameCallStandsForIt)
{
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    CallEntry left = GoodCall(0);
    left.clock = ClockAction::Left;
    CallEntry set = left;
    set.clock = ClockAction::Set;
    CallEntry otherNumber = left;
    otherNumber.number = "13034944775";
    for (const CallEntry &entry : {left, FailedCall(1), otherNumber, FailedCall(1), set})
        ASSERT_EQ(record.append(entry), QString());

    EXPECT_EQ(record.readLast(kHistoryRows).entries,
              (QList<CallEntry>{set, FailedCall(1), otherNumber, FailedCall(1)}));
    EXPECT_EQ(record.readLast(2).entries, (QList<CallEntry>{otherNumber, FailedCall(1)}));
}

// A crash (or a full disk) mid-line left a line without its end; other lines
// are foreign or damaged. None of them costs a call, before or after.
TEST(CallRecord, TornAndCorruptLinesAreSkippedAndTheNextAppendStaysWhole)
{
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    const QByteArray torn = CallEntryLine(GoodCall(3)).left(40);
    Write(record.path(),
          CallEntryLine(GoodCall(0)) + "\n" + "not json\n" + "\n" + R"({"ok":true})" + "\n"
              + CallEntryLine(FailedCall(1)) + "\n" + "{\"start\":\"yesterday\",\"ok\":true}\n"
              + CallEntryLine(GoodCall(2)) + "\n" + torn);

    EXPECT_EQ(record.readLast(kHistoryRows).entries,
              (QList<CallEntry>{GoodCall(0), FailedCall(1), GoodCall(2)}));
    EXPECT_EQ(record.readLast(2).entries, (QList<CallEntry>{FailedCall(1), GoodCall(2)}));

    ASSERT_EQ(record.append(GoodCall(4)), QString());
    EXPECT_EQ(record.readLast(kHistoryRows).entries,
              (QList<CallEntry>{GoodCall(0), FailedCall(1), GoodCall(2), GoodCall(4)}));
    EXPECT_TRUE(ReadAll(record.path()).endsWith("\n" + torn + "\n" + CallEntryLine(GoodCall(4)) + "\n"));
}

TEST(CallRecord, PastTheCapTheOldestLinesGoAndWholeLinesStay)
{
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    // Lines up to the cap, told apart by their start second; the next one
    // passes it.
    QByteArray data;
    int n = 0;
    for (;; ++n) {
        const QByteArray line = CallEntryLine(GoodCall(n)) + '\n';
        if (data.size() + line.size() > kCallRecordCap)
            break;
        data += line;
    }
    Write(record.path(), data);

    ASSERT_EQ(record.append(GoodCall(n)), QString()); // past the cap: shortened

    const QByteArray kept = ReadAll(record.path());
    EXPECT_LE(kept.size(), kCallRecordKept);
    EXPECT_GT(kept.size(), kCallRecordKept - 2 * CallEntryLine(GoodCall(n)).size());
    ASSERT_TRUE(kept.endsWith('\n'));
    const QList<QByteArray> lines = kept.chopped(1).split('\n');
    // Every kept line whole, consecutive up to the newest.
    const int firstKept = n + 1 - int(lines.size());
    EXPECT_GT(firstKept, 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<CallEntry> entry = ParseCallEntryLine(lines.at(i));
        ASSERT_TRUE(entry.has_value()) << "line " << i << ": " << lines.at(i).toStdString();
        EXPECT_EQ(entry->start, kStart.addSecs(firstKept + i));
    }
    EXPECT_EQ(record.readLast(1).entries, QList<CallEntry>{GoodCall(n)});
}

// Writers recording at once (the window, the daily service, a run by hand),
// past the cap again and again. They append in rounds, one line each a
// round, so that the newest lines of every writer are kept. The lines that
// survive of each writer must be its newest, consecutive and whole: a line
// appended while another writer was shortening the file would leave a gap, a
// torn one would not parse.
TEST(CallRecord, WritersAtOnceAcrossTheCapLoseNoLine)
{
    constexpr int kWriters = 4;
    constexpr int kLinesEach = 300;
    // About 2 KiB a line: the writers pass the cap about ten times together.
    const QString result(2000, u'x');
    QTemporaryDir dir;
    const CallRecord record(dir.path());

    std::vector<std::thread> writers;
    std::atomic<int> failures = 0;
    std::barrier round(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 0; n < kLinesEach; ++n) {
                CallEntry entry = FailedCall(n);
                entry.number = QString::number(w);
                entry.result = result;
                if (!record.append(entry).isEmpty())
                    ++failures;
                round.arrive_and_wait();
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failures, 0);

    const QByteArray all = ReadAll(record.path());
    ASSERT_TRUE(all.endsWith('\n'));
    EXPECT_LE(all.size(), kCallRecordCap);
    std::map<QString, QList<qint64>> seconds; // by writer, in the file's order
    for (const QByteArray &line : all.chopped(1).split('\n')) {
        const std::optional<CallEntry> entry = ParseCallEntryLine(line);
        ASSERT_TRUE(entry.has_value()) << line.left(80).toStdString();
        seconds[entry->number] << kStart.secsTo(entry->start);
    }
    ASSERT_EQ(seconds.size(), size_t(kWriters));
    bool shortened = false;
    for (const auto &[writer, kept] : seconds) {
        SCOPED_TRACE("writer " + writer.toStdString());
        EXPECT_EQ(kept.last(), kLinesEach - 1);
        for (qsizetype i = 1; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], kept[i - 1] + 1) << "lost after line " << kept[i - 1];
        shortened = shortened || kept.first() > 0;
    }
    EXPECT_TRUE(shortened);
}

// A run that found no call needed is recorded with its reason. Its line has
// no "ok", which readers that know only calls require, so they pass over it.
TEST(CallRecord, ASkippedRunReadsBackAndReadersOfCallsOnlyPassOverIt)
{
    CallEntry skipped;
    skipped.kind = EntryKind::Skipped;
    skipped.start = kStart.addSecs(60);
    skipped.service = "NIST";
    skipped.number = "13034944774";
    skipped.result = "chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s)";
    const QByteArray line = CallEntryLine(skipped);
    EXPECT_EQ(line,
              R"x({"start":"2026-12-16T07:12:46Z","kind":"skipped","service":"NIST","number":"13034944774",)x"
              R"x("result":"chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s)",)x"
              R"x("clock":"left"})x");
    EXPECT_EQ(ParseCallEntryLine(line), skipped);

    QTemporaryDir dir;
    const CallRecord record(dir.path());
    for (const CallEntry &entry : {GoodCall(0), skipped, FailedCall(120)})
        ASSERT_EQ(record.append(entry), QString());
    const QList<CallEntry> read = record.readLast(kHistoryRows).entries;
    EXPECT_EQ(read, (QList<CallEntry>{GoodCall(0), skipped, FailedCall(120)}));
    EXPECT_EQ(HistoryTable(read).split(u'\n').at(2).toStdString(),
              "2026-12-16 07:12:46  NIST     13034944774           -  -                 -  left           "
              "skipped: chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s)");
}

// A call the user hung up is recorded as cancelled, not failed: its line
// keeps "ok" false, which older readers take for a call without a time, and
// a line of a version before the kind reads as cancelled by its result.
TEST(CallRecord, ACancelledCallReadsBackAsCancelledOldLinesToo)
{
    CallEntry cancelled = FailedCall(60);
    cancelled.result = "Session Cancelled";
    cancelled.kind = EntryKind::Cancelled;
    const QByteArray line = CallEntryLine(cancelled);
    EXPECT_TRUE(line.startsWith(R"x({"start":"2026-12-16T07:12:46Z","kind":"cancelled","service")x"))
        << line.toStdString();
    EXPECT_TRUE(line.contains(R"x("ok":false)x"));
    EXPECT_EQ(ParseCallEntryLine(line), cancelled);

    QByteArray older = line;
    older.replace(R"x(,"kind":"cancelled")x", "");
    EXPECT_EQ(ParseCallEntryLine(older), cancelled);
    CallEntry busy = FailedCall(60);
    EXPECT_EQ(ParseCallEntryLine(CallEntryLine(busy))->kind, EntryKind::Call);

    EXPECT_TRUE(HistoryTable({cancelled}).split(u'\n').at(1).endsWith("  left   cancelled"))
        << HistoryTable({cancelled}).toStdString();
}

struct Unwritable {
    const char *name;
    // Returns the settings folder to record in.
    QString (*arrange)(const QTemporaryDir &dir);
};

void PrintTo(const Unwritable &c, std::ostream *os)
{
    *os << c.name;
}

class CallRecordCannotWrite : public ::testing::TestWithParam<Unwritable> {};

// The tests run as root, whom file modes do not stop: the folders here cannot
// be written for reasons that hold for root too.
TEST_P(CallRecordCannotWrite, GivesOneWarningNamingTheFile)
{
    QTemporaryDir dir;
    const QString folder = GetParam().arrange(dir);
    const CallRecord record(folder);

    const QString warning = record.append(GoodCall());

    EXPECT_TRUE(
        warning.startsWith("The call was not recorded in " + QDir::toNativeSeparators(record.path()) + ": "))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains('\n'));
    EXPECT_TRUE(record.readLast(kHistoryRows).entries.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, CallRecordCannotWrite, ::testing::Values(
    Unwritable{"folder_under_a_file", [](const QTemporaryDir &d) {
                   QFile file(d.filePath("settings"));
                   file.open(QIODevice::WriteOnly);
                   return d.filePath("settings");
               }},
    Unwritable{"missing_folder", [](const QTemporaryDir &d) { return d.filePath("gone"); }},
    Unwritable{"calls_log_is_a_folder", [](const QTemporaryDir &d) {
                   QDir(d.path()).mkdir("calls.log");
                   return d.path();
               }}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(CallRecord, UnreadableFileReadsAsNoCallsWithAWarning)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("calls.log");
    const CallHistory history = CallRecord(dir.path()).readLast(kHistoryRows);
    EXPECT_TRUE(history.entries.isEmpty());
    EXPECT_TRUE(history.warning.contains(QDir::toNativeSeparators(dir.filePath("calls.log"))))
        << history.warning.toStdString();
}

TEST(CallRecord, HistoryTableLinesUpItsColumns)
{
    CallEntry behind = GoodCall(0);
    CallEntry set = GoodCall(3600);
    set.offsetSeconds = -0.0121;
    set.calibrated = false;
    set.samples = 1;
    set.clock = ClockAction::Set;
    CallEntry failed = FailedCall(7200);

    EXPECT_EQ(
        HistoryTable({behind, set, failed}).toStdString(),
        "Start (UTC)          Service  Number       Offset (s)  Calibrated  Samples  Clock          Result\n"
        "2026-12-16 07:11:46  NIST     13034944774      +0.413  yes              12  fed to chrony  2026-12-16 02:11:47\n"
        "2026-12-16 08:11:46  NIST     13034944774      -0.012  no                1  set            2026-12-16 02:11:47\n"
        "2026-12-16 09:11:46  USNO     12027621594           -  no                0  left           failed: Busy\n");
    EXPECT_EQ(HistoryTable({}), "No calls recorded.\n");
}
