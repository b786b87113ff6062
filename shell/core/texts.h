#pragma once
// The program's texts. Every user-visible text is found by a unit number (the block of
// texts of one part of the program) and a text number within that unit:
//   table index = language offset + unit base + text number.
// The German text set is compiled into the program from data/texts_ger.tsv.

#include <string>

namespace qb {

// Units of the text table.
enum tTextUnit : int {
  kUnitButtons = 5,
  kUnitRuleDialog = 6,
  kUnitSettings = 8,
  kUnitMainWindow = 9,
  kUnitWorker = 10,
  kUnitWizard = 11,
  kUnitOverwrite = 14,
  kUnitConnectQuestion = 16,
  kUnitHttp = 17,
  kUnitFtp = 18,
  kUnitOptionsMenu = 19,
  kUnitHelpMenu = 20,
  kUnitInfo = 21,
  kUnitRules = 22,
  kUnitFolderDialog = 23,
  kUnitKeyWord = 24,
  kUnitRuleWizard = 25,
  kUnitRemoval = 26,
  kUnitViews = 27,
  kUnitShared = 28,
  kUnitUpdate = 50,
  // Texts of ours beyond the specified set: the desktop program's window texts that have no
  // number of their own (mode buttons, menus, quota words, dialogs of the Linux program).
  kUnitDesktop = 60,
};

// The first table index of a unit; 0 for a unit that is not in the table.
int UnitBase(int unit);

// The text of a unit; empty when the table has no such text.
std::string LoadUnitText(int unit, int number);

// A text by its table index (language offset added); empty when there is none.
std::string LoadTableText(int index);

// The texts of one unit: LoadText(number) of a part of the program reads its own block.
class tUnitTexts {
 public:
  explicit constexpr tUnitTexts(int unit) : unit_(unit) {}
  std::string operator()(int number) const { return LoadUnitText(unit_, number); }

 private:
  int unit_;
};

// The number of entries the German text set has (indexes 0 .. count - 1).
inline constexpr int kTextTableSize = 528;
// The block of our own texts (unit kUnitDesktop): indexes kOwnTextBase .. kOwnTextEnd - 1.
inline constexpr int kOwnTextBase = 1000;
inline constexpr int kOwnTextEnd = 1200;

// The language offset: 0 for "GER" (compared upper-cased) and, as no other text set
// exists, for every other code as well.
int LanguageOffsetFor(const std::string& languageCode);

}  // namespace qb
