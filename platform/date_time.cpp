/*
 * Converts between the stored day-count form, local calendar parts and Unix times. EncodeDateTime
 * and DecodeDateTime do the calendar arithmetic on day counts from 1 Jan 1970, shifted by
 * kEpochOffsetDays. DateTimeFromUnix and UnixFromDateTime go through the C library's local time.
 * The formatters all decode first.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qb {
namespace {

constexpr double kMsPerDay = 86400000.0;

// Days from 1 Jan 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count with the year before, so a leap day falls at the end of a counted
  // year.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// 30 Dec 1899 counted from 1 Jan 1970.
const long long kEpochOffsetDays = DaysFromCivil(1899, 12, 30);

}  // namespace

tDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  const long long days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kEpochOffsetDays;
  // EncodeDateTime(1970, 1, 1, 6) gives 25569 + 21600000 / 86400000 = 25569.25; nothing is
  // range-checked, so hour 25 spills into the next day.
  const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
  return static_cast<double>(days) + ms / kMsPerDay;
}

tDateTime DateTimeFromUnix(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(nanoseconds / 1000000));
}

std::optional<tUnixTime> UnixFromDateTime(tDateTime value) {
  const tDateParts p = DecodeDateTime(value);
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // -1 lets mktime decide whether daylight saving time applies; mktime also fills tm_gmtoff with
  // the offset it used.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return tUnixTime{seconds, p.millisecond * 1000000L, local.tm_gmtoff};
}

tDateTime NowDateTime() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return DateTimeFromUnix(static_cast<std::time_t>(ns / 1000000000),
                          static_cast<long>(ns % 1000000000));
}

tDateParts DecodeDateTime(tDateTime value) {
  tDateParts parts;
  // A NaN or infinite value gives the defaults, 30 Dec 1899 00:00.
  if (!std::isfinite(value)) return parts;
  // floor keeps the fraction non-negative, so -0.25 decodes as 29 Dec 1899 18:00.
  double days = std::floor(value);
  long long ms = std::llround((value - days) * kMsPerDay);
  // Rounding can reach a whole day: a fraction of 0.9999999999 gives 86400000 ms, which becomes
  // 00:00 of the next day instead of hour 24.
  if (ms >= static_cast<long long>(kMsPerDay)) {
    days += 1;
    ms = 0;
  }
  CivilFromDays(static_cast<long long>(days) + kEpochOffsetDays, parts.year, parts.month,
                parts.day);
  parts.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

std::string FormatShortDate(tDateTime value) {
  const tDateParts p = DecodeDateTime(value);
  char text[32];
  // The double modulo keeps two digits for negative years: year -5 gives 95.
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", p.day, p.month, ((p.year % 100) + 100) % 100);
  return text;
}

std::string FormatLongTime(tDateTime value) {
  const tDateParts p = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  return text;
}

std::string FormatDateTime(tDateTime value) {
  return FormatShortDate(value) + " " + FormatLongTime(value);
}

}  // namespace qb
