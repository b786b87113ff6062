#pragma once
// What the commands share in their output: times as ISO 8601 for JSON, the header line of
// the tab-separated forms on a terminal, and paths taken from the user.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace qb {
class tRegel;
}

namespace qb::cli {

class tJsonWriter;

// A local date-time as ISO 8601 with the offset from UTC ("2026-05-04T13:07:02+02:00");
// empty for a time that was never set (0 or before).
std::string IsoDateTime(tDateTime value);
// The time as an ISO 8601 string, or null when it was never set.
void JsonTime(tJsonWriter& json, tDateTime value);
// The key "prims" with the parts of a rule: each its path, whether sub-folders count, masks.
void JsonPrims(tJsonWriter& json, const tRegel& rule);

// True when the stream is a terminal (a person reads it, not a script).
bool IsTerminal(std::FILE* stream);
// The column names of a tab-separated form, as one line, when `out` is a terminal.
void HeaderLine(std::FILE* out, std::string_view columns);

// A path from the command line, made absolute against the working folder ("." and "./"
// parts dropped, a trailing "/" removed but for the root).
std::string UserPath(std::string_view path);
// A part of a rule text (a folder with its masks) made absolute against the working folder;
// an absolute part stays as it is.
std::string AbsoluteRulePart(const std::string& part);
// Every part of a rule text (split at " - ") made absolute.
std::string AbsoluteRuleText(const std::string& text);

}  // namespace qb::cli
