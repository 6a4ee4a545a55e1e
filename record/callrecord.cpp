#include "callrecord.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

// How much of an oversized file the reader looks at: its newest part.
constexpr qint64 kReadTail = 2 * kCallRecordCap;
constexpr int kOffsetDecimals = 6;
constexpr int kTableOffsetDecimals = 3;

QByteArray JsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray IsoTime(const QDateTime &time)
{
    return JsonString(time.toUTC().toString(Qt::ISODate));
}

// A text of the record as the terminal should show it: a control character
// (an escape sequence, a carriage return) written into calls.log by hand or
// by a damaged file would otherwise act on the terminal.
QString Printable(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

bool PlausibleOffset(double offset)
{
    return std::isfinite(offset) && std::abs(offset) <= kLargestOffsetSeconds;
}

QString OffsetText(const std::optional<double> &offset)
{
    if (!offset || !std::isfinite(*offset))
        return QStringLiteral("-");
    return (*offset >= 0 ? QStringLiteral("+") : QString())
        + QString::number(*offset, 'f', kTableOffsetDecimals);
}

// Right after the offset.
constexpr qsizetype kBoundColumn = 4;

// The bound as calls.log keeps it, to a tenth of a millisecond: the table
// is for looking back, where the figure itself says more than the window's
// rounded-up one.
QString BoundText(const CallEntry &entry)
{
    if (!entry.uncertaintyMs || !entry.ok)
        return QStringLiteral("-");
    return QString::number(*entry.uncertaintyMs, 'f', 1);
}

// A skipped run made no call to be calibrated or sampled.
QString CalibratedText(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return QStringLiteral("-");
    return entry.calibrated ? QStringLiteral("yes") : QStringLiteral("no");
}

QString SamplesText(const CallEntry &entry)
{
    return entry.kind == EntryKind::Skipped ? QStringLiteral("-") : QString::number(entry.samples);
}

// The number that answered says most; before one did, or in a line of an
// older version, the number dialled.
QString ShownNumber(const CallEntry &entry)
{
    return entry.answered.isEmpty() ? entry.number : entry.answered;
}

QString ResultText(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return QStringLiteral("skipped: ") + entry.result;
    if (entry.kind == EntryKind::Cancelled)
        return QStringLiteral("cancelled");
    return entry.ok ? entry.result : QStringLiteral("failed: ") + entry.result;
}

// Lines of versions that knew no cancelled kind recorded such a call with
// this result, the text the program gives a hang-up by the user.
const QString kCancelledResult = QStringLiteral("Session Cancelled");

// "fed to chrony and SHM"
constexpr QStringView kFedWord = u"fed to";
constexpr QStringView kFedJoin = u" and ";

} // namespace

QString EntryKindText(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Skipped: return QStringLiteral("skipped");
    case EntryKind::Cancelled: return QStringLiteral("cancelled");
    case EntryKind::Call: break;
    }
    return QStringLiteral("call");
}

ClockAction ClockAction::FedTo(QList<const SinkKind *> kinds)
{
    // The table's order, each kind once, whatever order the sinks were given in.
    QList<const SinkKind *> fed;
    for (const SinkKind &kind : SinkKinds()) {
        if (kinds.contains(&kind))
            fed << &kind;
    }
    ClockAction action(fed.isEmpty() ? Left : Fed);
    action.fedTo = fed;
    return action;
}

QString ClockActionText(const ClockAction &action)
{
    switch (action.kind) {
    case ClockAction::Set: return QStringLiteral("set");
    case ClockAction::Fed: {
        QStringList names;
        for (const SinkKind *kind : action.fedTo)
            names << QLatin1String(kind->recordName);
        return QStringLiteral("%1 %2").arg(kFedWord, names.join(kFedJoin)).trimmed();
    }
    case ClockAction::Left: break;
    }
    return QStringLiteral("left");
}

ClockAction ClockActionFromText(QStringView text)
{
    if (text == u"set")
        return ClockAction::Set;
    if (!text.startsWith(kFedWord))
        return ClockAction::Left;
    QList<const SinkKind *> kinds;
    for (const QStringView name : text.mid(kFedWord.size()).trimmed().split(kFedJoin)) {
        const SinkKind *kind = SinkKindRecordedAs(name);
        if (!kind)
            return ClockAction::Left;
        kinds << kind;
    }
    return ClockAction::FedTo(kinds);
}

QByteArray CallEntryLine(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return "{\"start\":" + IsoTime(entry.start) + ",\"kind\":\"skipped\"" + ",\"service\":"
            + JsonString(entry.service) + ",\"number\":" + JsonString(entry.number) + ",\"result\":"
            + JsonString(entry.result) + ",\"clock\":" + JsonString(ClockActionText(entry.clock)) + "}";
    const QByteArray offset = entry.offsetSeconds && std::isfinite(*entry.offsetSeconds)
        ? QByteArray::number(*entry.offsetSeconds, 'f', kOffsetDecimals)
        : QByteArray("null");
    return "{\"start\":" + IsoTime(entry.start)
        + (entry.serviceStart ? ",\"serviceStart\":" + IsoTime(*entry.serviceStart) : QByteArray())
        + (entry.kind == EntryKind::Cancelled ? QByteArray(",\"kind\":\"cancelled\"") : QByteArray())
        + ",\"service\":" + JsonString(entry.service) + ",\"number\":" + JsonString(entry.number)
        + (entry.answered.isEmpty() ? QByteArray() : ",\"answered\":" + JsonString(entry.answered))
        + ",\"ok\":" + (entry.ok ? "true" : "false") + ",\"result\":" + JsonString(entry.result)
        + ",\"offset\":" + offset + ",\"calibrated\":" + (entry.calibrated ? "true" : "false")
        + ",\"samples\":" + QByteArray::number(entry.samples)
        + (entry.line ? ",\"line\":" + QJsonDocument(CallLineJson(*entry.line)).toJson(QJsonDocument::Compact)
                      : QByteArray())
        + (entry.samplesSent ? ",\"samplesSent\":" + QByteArray::number(*entry.samplesSent) : QByteArray())
        + ",\"clock\":" + JsonString(ClockActionText(entry.clock))
        + (entry.delayMs && std::isfinite(*entry.delayMs)
               ? ",\"delayMs\":" + QByteArray::number(*entry.delayMs, 'f', 0)
               : QByteArray())
        + (entry.uncertaintyMs && std::isfinite(*entry.uncertaintyMs)
               ? ",\"uncertaintyMs\":" + QByteArray::number(*entry.uncertaintyMs, 'f', 2)
               : QByteArray())
        + "}";
}

std::optional<CallEntry> ParseCallEntryLine(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CallEntry entry;
    entry.start = QDateTime::fromString(object.value(QLatin1String("start")).toString(), Qt::ISODate).toUTC();
    const QString kind = object.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("skipped"))
        entry.kind = EntryKind::Skipped;
    else if (kind == QLatin1String("cancelled"))
        entry.kind = EntryKind::Cancelled;
    if (!entry.start.isValid()
        || (entry.kind != EntryKind::Skipped && !object.value(QLatin1String("ok")).isBool()))
        return std::nullopt;
    entry.service = object.value(QLatin1String("service")).toString();
    entry.number = object.value(QLatin1String("number")).toString();
    entry.ok = object.value(QLatin1String("ok")).toBool();
    entry.result = object.value(QLatin1String("result")).toString();
    if (const QJsonValue offset = object.value(QLatin1String("offset")); offset.isDouble()) {
        if (!PlausibleOffset(offset.toDouble()))
            return std::nullopt;
        entry.offsetSeconds = offset.toDouble();
    }
    if (const QJsonValue at = object.value(QLatin1String("serviceStart")); at.isString()) {
        const QDateTime serviceStart = QDateTime::fromString(at.toString(), Qt::ISODate).toUTC();
        if (!serviceStart.isValid() || !PlausibleOffset(double(entry.start.secsTo(serviceStart))))
            return std::nullopt;
        entry.serviceStart = serviceStart;
    }
    if (const QJsonValue sent = object.value(QLatin1String("samplesSent")); sent.isDouble())
        entry.samplesSent = sent.toInt();
    entry.calibrated = object.value(QLatin1String("calibrated")).toBool();
    entry.samples = object.value(QLatin1String("samples")).toInt();
    if (const QJsonValue delay = object.value(QLatin1String("delayMs")); delay.isDouble())
        entry.delayMs = delay.toDouble();
    if (const QJsonValue bound = object.value(QLatin1String("uncertaintyMs"));
        bound.isDouble() && bound.toDouble() >= 0)
        entry.uncertaintyMs = bound.toDouble();
    entry.answered = object.value(QLatin1String("answered")).toString();
    if (const QJsonValue line = object.value(QLatin1String("line")); line.isObject())
        entry.line = CallLineFromJson(line.toObject());
    if (entry.kind == EntryKind::Call && !entry.ok && entry.result == kCancelledResult)
        entry.kind = EntryKind::Cancelled;
    entry.clock = ClockActionFromText(object.value(QLatin1String("clock")).toString());
    return entry;
}

CallRecord::CallRecord(const QString &settingsDir)
    : m_path(QDir(settingsDir).filePath(QLatin1String(kCallRecordFileName)))
{
}

CallHistory CallRecord::readLast(int count) const
{
    CallHistory history;
    QFile file(m_path);
    if (!file.exists())
        return history;
    if (!file.open(QIODevice::ReadOnly)) {
        history.warning = QStringLiteral("The record of calls %1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return history;
    }
    const qint64 size = file.size();
    const bool tailOnly = size > kReadTail;
    if (tailOnly)
        file.seek(size - kReadTail);
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        history.warning = QStringLiteral("The record of calls %1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return history;
    }

    // Only lines closed by their newline count: the piece after the last one
    // is a line cut short. Reading from the middle, the first piece is too.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    bool first = true;
    for (qsizetype end = data.indexOf('\n'); end >= 0; end = data.indexOf('\n', start)) {
        if (!(first && tailOnly))
            lines << QByteArrayView(data).sliced(start, end - start);
        first = false;
        start = end + 1;
    }
    // A later line about the same received call (the window's Update that
    // set the clock after the call) stands for it, in the call's place.
    QList<CallEntry> calls;
    QHash<QString, qsizetype> callAt;
    for (const QByteArrayView line : std::as_const(lines)) {
        std::optional<CallEntry> entry = ParseCallEntryLine(line);
        if (!entry)
            continue;
        if (!entry->ok) {
            calls << *entry;
            continue;
        }
        const QString key = entry->start.toString(Qt::ISODate) + u'|' + entry->service + u'|' + entry->number;
        if (const auto at = callAt.constFind(key); at != callAt.constEnd()) {
            calls[*at] = *entry;
        } else {
            callAt.insert(key, calls.size());
            calls << *entry;
        }
    }
    history.entries = calls.mid(std::max<qsizetype>(0, calls.size() - count));
    return history;
}

QString HistoryTable(const QList<CallEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("No calls recorded.\n");

    const QStringList header{QStringLiteral("Start (UTC)"), QStringLiteral("Service"),
                             QStringLiteral("Number"),      QStringLiteral("Offset (s)"),
                             QStringLiteral("Calibrated"),  QStringLiteral("Samples"),
                             QStringLiteral("Clock"),       QStringLiteral("Result")};
    // Numbers line up on the right, texts on the left.
    QList<bool> rightAligned{false, false, false, true, false, true, false, false};

    QList<QStringList> rows{header};
    for (const CallEntry &entry : entries) {
        rows << QStringList{entry.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            Printable(entry.service),
                            Printable(ShownNumber(entry)),
                            OffsetText(entry.offsetSeconds),
                            CalibratedText(entry),
                            SamplesText(entry),
                            ClockActionText(entry.clock),
                            Printable(ResultText(entry))};
    }
    // The offset's bound beside it, once the record holds a call that has
    // one: a record from before them keeps the table it always had.
    if (std::any_of(entries.cbegin(), entries.cend(), [](const CallEntry &e) { return e.uncertaintyMs; })) {
        rows[0].insert(kBoundColumn, QStringLiteral("Bound (ms)"));
        for (qsizetype r = 1; r < rows.size(); ++r)
            rows[r].insert(kBoundColumn, BoundText(entries.at(r - 1)));
        rightAligned.insert(kBoundColumn, true);
    }
    QList<qsizetype> widths(rows.at(0).size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row.at(c).size());
    }

    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            const bool last = c == row.size() - 1;
            if (rightAligned.at(c))
                line += row.at(c).rightJustified(widths.at(c));
            else
                line += last ? row.at(c) : row.at(c).leftJustified(widths.at(c));
        }
        table += line + u'\n';
    }
    return table;
}

} // namespace tocksmith
