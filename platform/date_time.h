#pragma once
// Date-times as the program stores them: days since 30 Dec 1899 as a double,
// the fraction being the local time of day.

#include <ctime>
#include <optional>
#include <string>

namespace qb {

using tDateTime = double;

// A point in time given as seconds and nanoseconds since the epoch, in local time.
// Kept to whole milliseconds so that the same file time always gives the same value.
tDateTime DateTimeFromUnix(std::time_t seconds, long nanoseconds = 0);

// The other way: the moment a local date-time names, as seconds and nanoseconds since the
// epoch, with the offset of local time from UTC at that moment (seconds east). Nothing when
// the C library cannot place it.
struct tUnixTime {
  std::time_t seconds = 0;
  long nanoseconds = 0;
  long utcOffset = 0;
};
std::optional<tUnixTime> UnixFromDateTime(tDateTime value);

// The current local date-time.
tDateTime NowDateTime();

// Builds a date-time from a local calendar date and time of day.
tDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

struct tDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
tDateParts DecodeDateTime(tDateTime value);

// German forms: "DD.MM.YY", "hh:mm:ss" and both with one blank between.
std::string FormatShortDate(tDateTime value);
std::string FormatLongTime(tDateTime value);
std::string FormatDateTime(tDateTime value);

}  // namespace qb
