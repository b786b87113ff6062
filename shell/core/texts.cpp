/*
 * Parses the compiled-in German text data once, on first use, into a table indexed by text number,
 * and looks texts up by unit and number. Each "number<TAB>text" line fills the slot of its number,
 * so gaps stay empty and a later line with the same number replaces an earlier one. LoadUnitText
 * adds the language offset and the unit's base to the text number, and LoadTableText gives "" for
 * any index outside the table.
 */
#include "shell/core/texts.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/name_policy.h"

extern const unsigned char QuillbankTextsGer[];
extern const unsigned long QuillbankTextsGer_size;

namespace qb {
namespace {

// Reads "number<TAB>text" lines; "#" starts a comment line; "\n" in a text stands for
// a line break (the items of a list).
std::vector<std::string> ParseTable(std::string_view data) {
  std::vector<std::string> table;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    // Drops a trailing CR so CRLF files parse like LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    int number = 0;
    // A line whose tab comes first has no number and is skipped.
    bool digits = tab > 0;
    for (char c : line.substr(0, tab)) {
      // The check comes before the next digit is added, so the number stays at most seven digits,
      // which keeps the int from overflowing and the table from growing without bound.
      if (c < '0' || c > '9' || number > 100000) {
        digits = false;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (!digits) continue;
    std::string text;
    const std::string_view raw = line.substr(tab + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      // Only a backslash followed by "n" becomes a line break; any other backslash is kept as
      // written.
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
        text.push_back('\n');
        ++i;
      } else {
        text.push_back(raw[i]);
      }
    }
    if (table.size() <= static_cast<size_t>(number)) table.resize(static_cast<size_t>(number) + 1);
    table[static_cast<size_t>(number)] = std::move(text);
  }
  return table;
}

const std::vector<std::string>& Table() {
  // The function-local static parses the data once, and C++ makes its initialisation thread-safe.
  static const std::vector<std::string> table = ParseTable(
      std::string_view(reinterpret_cast<const char*>(QuillbankTextsGer), QuillbankTextsGer_size));
  return table;
}

}  // namespace

int UnitBase(int unit) {
  switch (unit) {
    case 5:
    case 7:
      return 0;
    case 6:
      return 216;
    case 8:
      return 23;
    case 9:
      return 149;
    case 10:
      return 327;
    case 11:
      return 63;
    case 14:
      return 440;
    case 16:
      return 415;
    case 17:
      return 497;
    case 18:
      return 448;
    case 19:
      return 424;
    case 20:
      return 421;
    case 21:
      return 428;
    case 22:
      return 303;
    case 23:
      return 142;
    case 24:
      return 431;
    case 25:
      return 246;
    case 26:
      return 317;
    case 27:
      return 9;
    case 28:
      return 435;
    case 50:
      return 504;
    case 60:
      return kOwnTextBase;
    // An unlisted unit gets base 0, so its numbers read from the start of the table.
    default:
      return 0;
  }
}

int LanguageOffsetFor(const std::string& /*languageCode*/) {
  // Only the German text set exists; every code reads it.
  return 0;
}

std::string LoadTableText(int index) {
  const auto& table = Table();
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return "";
  return table[static_cast<size_t>(index)];
}

std::string LoadUnitText(int unit, int number) {
  // For unit 8, text 2, the index is 0 + 23 + 2 = 25.
  return LoadTableText(LanguageOffsetFor("ger") + UnitBase(unit) + number);
}

}  // namespace qb
