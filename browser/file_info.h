#pragma once

#include <QString>
#include <QtGlobal>
#include <filesystem>

class QDateTime;

// What the details panel learns about one file. Only DateTime and Size are filled by
// ReadFileInfo (with the attribute flags); the shell fields keep their empty values.
struct TFileInfo {
    quintptr Icon = 0;
    qint32 Image = 0;
    QString DisplayName;
    QString TypeName;
    qint64 Size = 0;            // 64-bit: files of 2 GiB and more show their true size
    QString SizeDescription;
    double DateTime = 0;        // days since 30 December 1899, the fraction the time of day
    bool AttrArchive = false;
    bool AttrReadOnly = false;
    bool AttrSystem = false;
    bool AttrHidden = false;
    bool AttrVolume = false;
    bool AttrDirectory = false;
};

// Fills the record for the file at path: its modification time in local time, held in the
// packed DOS form (two-second steps, years 1980 to 2107; anything else, or a missing file,
// gives the current local time), its size and its attribute flags. A blank path changes nothing.
void ReadFileInfo(const QString& path, TFileInfo& info);
// The same for a path given by its exact bytes, as the thumbnail list holds it.
void ReadFileInfo(const std::filesystem::path& path, TFileInfo& info);

// A byte count as "n bytes", "n Kb", "n Mb" or "n Gb" with at most two decimals, using the
// locale's decimal separator (the default QLocale, which follows the user's settings).
QString FormatFileSize(qint64 bytes);

// The date as yyyy/MM/dd with the locale's date separator in place of each "/".
QString formatDetailsDate(double dateTime);

// Conversions between QDateTime and the day count that DateTime holds.
double toDayCount(const QDateTime& local);
QDateTime fromDayCount(double days);
