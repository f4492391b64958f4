/*
 * Converts between QDateTime values and eBay's GMT text "yyyy-MM-dd HH:mm:ss", and formats dates
 * for display in the system locale. Display styles are chosen apart for date and time: 1 short, 2
 * medium, 3 and 4 long; any other number leaves that part out.
 */
#include "model/QMEbayTimeManager.h"

#include "platform/core/DWFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Carries no zone, so the writers below convert to UTC first and the reader joins the parts in
// UTC.
const QString kEbayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An empty result for an unknown style tells localizedStringFromDate to show only the time.
QString dateText(const QDate& date, int style)
{
    const QLocale locale = QLocale::system();
    switch (style) {
    case 1:
        return locale.toString(date, QLocale::ShortFormat);
    // The lookarounds widen only a lone "yy": "dd.MM.yy" becomes "dd.MM.yyyy", while a format
    // already holding "yyyy" stays as it is.
    case 2:
        // A medium date spells the year in full where the short form may cut it to two digits.
        return locale.toString(
            date, locale.dateFormat(QLocale::ShortFormat)
                      .replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy")));
    case 3:
    case 4:
        return locale.toString(date, QLocale::LongFormat);
    default:
        return QString();
    }
}

QString timeText(const QTime& time, int style)
{
    const QLocale locale = QLocale::system();
    switch (style) {
    case 1:
        return locale.toString(time, QLocale::ShortFormat);
    case 2: {
        // Medium adds the seconds to the short form.
        QString format = locale.timeFormat(QLocale::ShortFormat);
        // A short format that already shows seconds is used unchanged; otherwise every "mm" gets
        // ":ss", so "HH:mm" becomes "HH:mm:ss".
        if (!format.contains(u's'))
            format.replace(QRegularExpression(QStringLiteral("(mm)")), QStringLiteral("mm:ss"));
        return locale.toString(time, format);
    }
    case 3:
    case 4:
        return locale.toString(time, QLocale::LongFormat);
    default:
        return QString();
    }
}

} // namespace

// Created on first call and shared by every caller.
QMEbayTimeManager& QMEbayTimeManager::sharedQMEbayTimeManager()
{
    static QMEbayTimeManager manager;
    return manager;
}

// An invalid date gives an empty string; 14:30 local in a UTC+2 zone is written as 12:30:00.
QString QMEbayTimeManager::ebayTimeStringFromLocalTime(const QDateTime& date) const
{
    if (!date.isValid())
        return QString();
    return date.toUTC().toString(kEbayFormat);
}

QDateTime QMEbayTimeManager::ebayDateFromLocalDate(const QDateTime& date) const
{
    return date.toUTC();
}

// Null text or text of any other shape gives an invalid date; read as UTC, 12:30:00 comes back as
// 14:30 in a UTC+2 zone.
QDateTime QMEbayTimeManager::localDateFromEbayDateString(const QString& text) const
{
    if (text.isNull())
        return QDateTime();
    // Anchored at both ends, so the " +0000" form written by timeStringFromEBaySchemaDate does not
    // match.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    if (!shape.match(text).hasMatch())
        return QDateTime();
    // Date and time are read apart and joined in UTC: read as one local date, a GMT text that
    // falls into the hour the local clocks skip in spring would not exist.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    // The shape check lets through out-of-range values such as month 13 or hour 25; they end here
    // as an invalid date.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC).toLocalTime();
}

QString QMEbayTimeManager::timeStringFromEBaySchemaDate(const QDateTime& date) const
{
    if (!date.isValid())
        return QString();
    // The text says " +0000", so it is written in UTC: the date's own zone would make it lie.
    return date.toUTC().toString(kEbayFormat) + QStringLiteral(" +0000");
}

// The date's local wall-clock text is read back as UTC: 12:00 UTC in a UTC+2 zone becomes the text
// 14:00:00, then 16:00 local. Milliseconds are dropped by the format.
QDateTime QMEbayTimeManager::localDateFromEBaySchemaDate(const QDateTime& date) const
{
    if (!date.isValid())
        return QDateTime();
    return localDateFromEbayDateString(date.toLocalTime().toString(kEbayFormat));
}

// Both parts come from the local form of the date; with both styles out of range the result is
// empty.
QString QMEbayTimeManager::localizedStringFromDate(const QDateTime& date, int dateStyle, int timeStyle) const
{
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toLocalTime();
    QString day = dateText(local.date(), dateStyle);
    QString time = timeText(local.time(), timeStyle);
    if (day.isEmpty())
        return time;
    if (time.isEmpty())
        return day;
    return day + u' ' + time;
}

// Long date with medium time, so the seconds are shown.
QString QMEbayTimeManager::localizedStringFromDate(const QDateTime& date) const
{
    return localizedStringFromDate(date, 3, 2);
}

QString QMEbayTimeManager::shortLocalizedStringFromDate(const QDateTime& date) const
{
    return localizedStringFromDate(date, 1, 1);
}

// Takes the weekday of the date as given, without converting it to local time.
QString QMEbayTimeManager::dayOfTheWeekStringFromDate(const QDateTime& date) const
{
    if (!date.isValid())
        return QString();
    return QLocale::system().dayName(date.date().dayOfWeek(), QLocale::ShortFormat);
}

// The date is made local here so the weekday matches the day shown by the short text after it.
QString QMEbayTimeManager::shortLocalizedStringWithWeekDayFromDate(const QDateTime& date) const
{
    if (!date.isValid())
        return QString();
    return dw::format(QStringLiteral("%@ %@"), dayOfTheWeekStringFromDate(date.toLocalTime()),
                      shortLocalizedStringFromDate(date));
}
