#include "datetext.h"

#include <QLocale>

namespace tocksmith {

namespace {

// Drops the zone name ("t", outside quoted text) and the blanks that would
// be left hanging beside it.
QString WithoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.simplified();
}

} // namespace

QString LongTimeFormat()
{
    return WithoutZone(QLocale().timeFormat(QLocale::LongFormat));
}

QString ShortDateText(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime &time)
{
    return QLocale().toString(time, LongTimeFormat());
}

QString GeneralDateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    if (value.time() == QTime(0, 0))
        return ShortDateText(value.date());
    return ShortDateText(value.date()) + u' ' + LongTimeText(value.time());
}

QDateTime JoinDateAndTime(const QDate &date, const QTime &time)
{
    const QDateTime direct(date, time, Qt::UTC);
    const QLocale locale = QLocale();
    const QString text = ShortDateText(date) + QStringLiteral("  ") + LongTimeText(time);
    QDateTime read =
        locale.toDateTime(text,
                          locale.dateFormat(QLocale::ShortFormat) + QStringLiteral("  ") + LongTimeFormat());
    if (!read.isValid())
        return direct;
    read = QDateTime(read.date(), read.time(), Qt::UTC);
    return read == direct ? read : direct;
}

} // namespace tocksmith
