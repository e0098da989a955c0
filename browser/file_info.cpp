/*
 * Reads a file's time, size and flags into a record and turns the time and size into display text.
 * A modification time passes through local time and the DOS form into a day count, and
 * formatDetailsDate later turns that count back into a date. The text overload of ReadFileInfo
 * only converts its path and hands over to the other one. Failures are not reported: the fields
 * fall back to the current time or to zero.
 */
#include "browser/file_info.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

// Day 0 for both conversions, which must share it; 1 January 1900 is day 2.
const QDate kDayZero(1899, 12, 30);

// Packs a local time into the DOS date and time form and back: seconds drop to even values and
// only the years 1980 to 2107 fit. Nothing when the time does not fit.
std::optional<QDateTime> throughDosForm(const QDateTime& local)
{
    const QDate date = local.date();
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
        return std::nullopt;
    const QTime time = local.time();
    // Integer division drops the odd second, so 59 becomes 58; milliseconds go too.
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second() / 2 * 2));
}

// Takes the first character of the short date format that is no letter, space, quote or comma:
// "dd.MM.yyyy" gives a full stop.
QChar localeDateSeparator()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'') && c != QLatin1Char(','))
            return c;
    return QLatin1Char('/');
}

QString twoDecimals(double value)
{
    // "####0.##": halves away from zero, trailing zero decimals and a bare separator dropped.
    const double rounded = std::round(value * 100.0) / 100.0;
    // 1.5 goes from "1.50" to "1.5", and 100 from "100.00" to "100": the point stops the loop
    // before it reaches the whole number's zeros. The locale's separator goes in last because the
    // trimming looks for a point.
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

[[maybe_unused]] QDateTime toLocalTime(std::filesystem::file_time_type written)
{
    // The file clock's epoch differs between libraries, so the time is first moved to the system
    // clock, which counts from 1970.
    const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count())
        .toLocalTime();
}

bool isHiddenFile(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QFileInfo(QString::fromStdWString(path.native())).isHidden();
#else
    return path.filename().native().starts_with('.');
#endif
}

} // namespace

// The fraction always counts forward from midnight, so 06:00 adds 0.25 and 18:00 on 29 December
// 1899 is -0.25.
double toDayCount(const QDateTime& local)
{
    const QTime time = local.time();
    return double(kDayZero.daysTo(local.date())) + time.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDayCount(double days)
{
    // floor, not truncation, keeps days before day 0 right: -0.25 splits into day -1 and 0.75 of a
    // day.
    const double whole = std::floor(days);
    const int msecs = int(std::lround((days - whole) * 86400000.0));
    // Rounding can reach a full 86400000 ms, which is no valid time of day, so it is capped at
    // 23:59:59.999.
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(std::min(msecs, 86399999)));
}

void ReadFileInfo(const QString& path, TFileInfo& info)
{
    if (path.trimmed().isEmpty())
        return;
#ifdef Q_OS_WIN
    ReadFileInfo(std::filesystem::path(path.toStdWString()), info);
#else
    ReadFileInfo(std::filesystem::path(QFile::encodeName(path).toStdString()), info);
#endif
}

void ReadFileInfo(const std::filesystem::path& path, TFileInfo& info)
{
    // Read through std::filesystem: QFileInfo takes the name as text, and a Linux name that is
    // not UTF-8 then names no file.
    if (path.empty())
        return;
    // With an error code the filesystem calls report a missing or unreadable file here instead of
    // throwing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    const bool found = !error && std::filesystem::exists(status);
    std::optional<QDateTime> packed;
    if (found) {
#ifdef Q_OS_WIN
        // MinGW's std::filesystem reads a time past 2038 as another one; a Windows name is UTF-16,
        // which Qt takes whole.
        const QDateTime written = QFileInfo(QString::fromStdWString(path.native())).lastModified();
        if (written.isValid())
            packed = throughDosForm(written.toLocalTime());
#else
        const auto written = std::filesystem::last_write_time(path, error);
        if (!error)
            packed = throughDosForm(toLocalTime(written));
#endif
    }
    // Set before the return below, so a missing file still gets a time while its other fields stay
    // as the caller passed them.
    info.DateTime = toDayCount(packed ? *packed : QDateTime::currentDateTime());
    if (!found)
        return;
    const std::uintmax_t size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, error) : 0;
    // A failed file_size returns the largest unsigned value, so the error must be checked before
    // the result is used.
    info.Size = error ? 0 : qint64(size);
    info.AttrDirectory = std::filesystem::is_directory(status);
    info.AttrHidden = isHiddenFile(path);
    using std::filesystem::perms;
    // Read-only means that nobody has a write bit: mode 0444 counts, 0644 does not.
    info.AttrReadOnly = (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
    info.AttrArchive = !info.AttrDirectory;
}

QString FormatFileSize(qint64 bytes)
{
    // The unit is chosen before rounding, so 1048575 bytes reads "1024 Kb" and one byte more reads
    // "1 Mb".
    constexpr qint64 kKb = 1024, kMb = 1048576, kGb = 1073741824;
    if (bytes < kKb)
        return QString::number(bytes) + QStringLiteral(" bytes");
    if (bytes < kMb)
        return twoDecimals(double(bytes) / kKb) + QStringLiteral(" Kb");
    if (bytes < kGb)
        return twoDecimals(double(bytes) / kMb) + QStringLiteral(" Mb");
    return twoDecimals(double(bytes) / kGb) + QStringLiteral(" Gb");
}

QString formatDetailsDate(double dateTime)
{
    const QChar separator = localeDateSeparator();
    return fromDayCount(dateTime).date().toString(QStringLiteral("yyyy/MM/dd")).replace(QLatin1Char('/'), separator);
}
