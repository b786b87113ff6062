#pragma once
// The skin's atlas: where every picture of the skin lies in the picture databases
// "qbp1.cpd" and "qbp2.cpd". The skin tool (tools/skinpack) draws the sheets from it and the
// program (ui/skin.cpp) cuts them by it, so both always agree.
//
// Every rectangle and sheet size here is in logical pixels. The sheets are stored at twice
// that size: a picture's pixels are its rectangle × 2, drawn with a device pixel ratio of 2.
//
// The sheets:
//   qbp1.cpd picture 0  general tiles: the knob's frames (a 71-pixel grid of 70 × 70 frames:
//                       the two static faces, then the six busy animations), the mode
//                       buttons, window buttons, list and tree marks, drives, menu check
//                       marks, the tray icon and its frames
//   qbp1.cpd picture 1  text pictures: the product's wordmark in two sizes
//   qbp1.cpd picture 2  dialog pictures (48 × 48)
//   qbp1.cpd picture 3  the head banner (628 wide; the window places it at half its width
//                       minus 314)
//   qbp1.cpd picture 4  the icons of the two drop-down menu windows
//   qbp1.cpd picture 7  rule buttons: schedule tabs, command buttons, rule kinds
//   qbp2.cpd picture 0  the set-up wizard's side picture
//   qbp2.cpd picture 1  the splash
// Pictures 5 and 6 of qbp1.cpd are not used.
//
// This header is plain C++ (no Qt): the tool and the program include it alike.

#include <array>
#include <cstddef>

namespace qb::ui {

enum class tSprite {
  KnobBackup,
  KnobRestore,
  ModeBackup,
  ModeBackupHover,
  ModeBackupPressed,
  ModeBackupDisabled,
  ModeRestore,
  ModeRestoreHover,
  ModeRestorePressed,
  ModeRestoreDisabled,
  ButtonOptions,
  ButtonHelp,
  ButtonMinimize,
  ButtonClose,
  TabSofort,
  TabTaeglich,
  TabWoechentlich,
  Tab14Taegig,
  TabMonatlich,
  TabEinmal,
  CmdSichern,
  CmdNeu,
  CmdBearbeiten,
  CmdLoeschen,
  CmdWiederherstellen,
  CmdWiederherstellenAls,
  CmdVersionLoeschen,
  CmdAbbrechen,
  RuleFile,
  RuleFolderAll,
  RuleFolderMask,
  RuleFolderRecursive,
  RuleConcerned,
  CoverNone,
  CoverPartial,
  CoverFull,
  FileMark,
  DriveDisk,
  DriveRemovable,
  DriveNetwork,
  DriveOptical,
  MenuChecked,
  MenuUnchecked,
  MenuSettings,
  MenuExtended,
  MenuUpdate,
  MenuLog,
  MenuHelp,
  MenuInfo,
  DialogQuestion,
  DialogInformation,
  DialogWarning,
  DialogKeyWord,
  DialogRestore,
  Wordmark,
  WordmarkSmall,
  Head,
  Splash,
  WizardSide,
  TrayIcon
};
inline constexpr std::size_t kSpriteCount = static_cast<std::size_t>(tSprite::TrayIcon) + 1;

struct tRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// One sheet: picture `picture` of the database `database` (1: "qbp1.cpd", 2: "qbp2.cpd").
struct tSheet {
  int database = 0;
  int picture = 0;
  int width = 0;  // logical pixels
  int height = 0;
  const char* name = "";  // for messages and previews
};

// Sheet numbers (index into kSheets).
enum tSheetId : int {
  kSheetTiles,
  kSheetText,
  kSheetDialog,
  kSheetHead,
  kSheetMenu,
  kSheetRuleButtons,
  kSheetWizard,
  kSheetSplash,
  kSheetCount
};

// The knob: frames of 70 × 70 on a 71-pixel grid, 12 to a row, from the top left of the
// tiles sheet. Frame 0 is the backup face, frame 1 the restore face, then the busy
// animations one after the other.
inline constexpr int kKnobFrameSize = 70;
inline constexpr int kKnobGrid = 71;
inline constexpr int kKnobColumns = 12;

// A busy animation: `intro` frames from `first`, then `loop` frames repeated while the
// operation runs, then `outro` frames that lead back to the face of the mode.
struct tKnobKind {
  int first = 0;
  int intro = 0;
  int loop = 0;
  int outro = 0;
  constexpr int Frames() const { return intro + loop + outro; }
};
// The loop turns the ring's highlight once round in 16 steps.
inline constexpr int kKnobLoopFrames = 16;
// Kinds 1..6 (index kind - 1): 1 switching to restore mode, 2 switching to backup mode,
// 3 backup, 4 restore, 5 counting files, 6 deleting. The switches blend the ring from
// one mode's colour to the other's in their intro.
inline constexpr std::array<tKnobKind, 6> kKnobKinds = {{
    {2, 8, kKnobLoopFrames, 4},
    {30, 8, kKnobLoopFrames, 4},
    {58, 4, kKnobLoopFrames, 4},
    {82, 4, kKnobLoopFrames, 4},
    {106, 4, kKnobLoopFrames, 4},
    {130, 4, kKnobLoopFrames, 4},
}};
inline constexpr int kKnobFrameCount = 154;
inline constexpr int kKnobRows = (kKnobFrameCount + kKnobColumns - 1) / kKnobColumns;

constexpr tRect KnobFrameRect(int frame) {
  return {frame % kKnobColumns * kKnobGrid, frame / kKnobColumns * kKnobGrid, kKnobFrameSize,
          kKnobFrameSize};
}

// The small tiles below the knob's frames.
inline constexpr int kTilesTop = kKnobRows * kKnobGrid + 9;  // 932
inline constexpr int kModeButtonWidth = 176;
inline constexpr int kModeButtonHeight = 36;

// The tray icon's animation: frames of 22 × 22 beside the still icon.
inline constexpr int kTrayIconSize = 22;
inline constexpr int kTrayFrameCount = 8;
inline constexpr int kTrayTop = kTilesTop + 104;
constexpr tRect TrayFrameRect(int frame) {
  return {26 + frame * 26, kTrayTop, kTrayIconSize, kTrayIconSize};
}

inline constexpr std::array<tSheet, kSheetCount> kSheets = {{
    {1, 0, kKnobColumns* kKnobGrid, kTrayTop + kTrayIconSize, "general-tiles"},
    {1, 1, 240, 88, "text-pictures"},
    {1, 2, 256, 48, "dialog-pictures"},
    {1, 3, 628, 72, "head"},
    {1, 4, 116, 16, "menu-windows"},
    {1, 7, 188, 68, "rule-buttons"},
    {2, 0, 164, 314, "wizard-side"},
    {2, 1, 480, 300, "splash"},
}};

// Where a sprite lies and the SVG source it is drawn from (in data/skin/). The knob's
// faces have no single source: the tool puts them together from the knob's layers.
struct tSpriteEntry {
  tSprite sprite;
  tSheetId sheet;
  tRect rect;
  const char* source;
};

namespace atlas_detail {
constexpr int kModeRow1 = kTilesTop;
constexpr int kModeRow2 = kTilesTop + 40;
constexpr int kSmallRow = kTilesTop + 80;
constexpr tRect Mode(int column, int row) {
  return {column * (kModeButtonWidth + 4), row, kModeButtonWidth, kModeButtonHeight};
}
constexpr tRect Square(int x, int y, int size) {
  return {x, y, size, size};
}
}  // namespace atlas_detail

// In the order of tSprite (checked below).
inline constexpr std::array<tSpriteEntry, kSpriteCount> kAtlas = [] {
  using namespace atlas_detail;
  using S = tSprite;
  return std::array<tSpriteEntry, kSpriteCount>{{
      {S::KnobBackup, kSheetTiles, KnobFrameRect(0), nullptr},
      {S::KnobRestore, kSheetTiles, KnobFrameRect(1), nullptr},
      {S::ModeBackup, kSheetTiles, Mode(0, kModeRow1), "mode-backup-normal.svg"},
      {S::ModeBackupHover, kSheetTiles, Mode(1, kModeRow1), "mode-backup-hover.svg"},
      {S::ModeBackupPressed, kSheetTiles, Mode(2, kModeRow1), "mode-backup-pressed.svg"},
      {S::ModeBackupDisabled, kSheetTiles, Mode(3, kModeRow1), "mode-backup-current.svg"},
      {S::ModeRestore, kSheetTiles, Mode(0, kModeRow2), "mode-restore-normal.svg"},
      {S::ModeRestoreHover, kSheetTiles, Mode(1, kModeRow2), "mode-restore-hover.svg"},
      {S::ModeRestorePressed, kSheetTiles, Mode(2, kModeRow2), "mode-restore-pressed.svg"},
      {S::ModeRestoreDisabled, kSheetTiles, Mode(3, kModeRow2), "mode-restore-current.svg"},
      {S::ButtonOptions, kSheetTiles, Square(724, kModeRow1, 20), "button-options.svg"},
      {S::ButtonHelp, kSheetTiles, Square(748, kModeRow1, 20), "button-help.svg"},
      {S::ButtonMinimize, kSheetTiles, Square(772, kModeRow1, 20), "button-minimize.svg"},
      {S::ButtonClose, kSheetTiles, Square(796, kModeRow1, 20), "button-close.svg"},
      {S::TabSofort, kSheetRuleButtons, Square(0, 0, 24), "tab-sofort.svg"},
      {S::TabTaeglich, kSheetRuleButtons, Square(28, 0, 24), "tab-taeglich.svg"},
      {S::TabWoechentlich, kSheetRuleButtons, Square(56, 0, 24), "tab-woechentlich.svg"},
      {S::Tab14Taegig, kSheetRuleButtons, Square(84, 0, 24), "tab-14taegig.svg"},
      {S::TabMonatlich, kSheetRuleButtons, Square(112, 0, 24), "tab-monatlich.svg"},
      {S::TabEinmal, kSheetRuleButtons, Square(140, 0, 24), "tab-einmal.svg"},
      {S::CmdSichern, kSheetRuleButtons, Square(0, 28, 20), "cmd-sichern.svg"},
      {S::CmdNeu, kSheetRuleButtons, Square(24, 28, 20), "cmd-neu.svg"},
      {S::CmdBearbeiten, kSheetRuleButtons, Square(48, 28, 20), "cmd-bearbeiten.svg"},
      {S::CmdLoeschen, kSheetRuleButtons, Square(72, 28, 20), "cmd-loeschen.svg"},
      {S::CmdWiederherstellen, kSheetRuleButtons, Square(96, 28, 20), "cmd-wiederherstellen.svg"},
      {S::CmdWiederherstellenAls, kSheetRuleButtons, Square(120, 28, 20),
       "cmd-wiederherstellen-als.svg"},
      {S::CmdVersionLoeschen, kSheetRuleButtons, Square(144, 28, 20), "cmd-version-loeschen.svg"},
      {S::CmdAbbrechen, kSheetRuleButtons, Square(168, 28, 20), "cmd-abbrechen.svg"},
      {S::RuleFile, kSheetRuleButtons, Square(0, 52, 16), "rule-file.svg"},
      {S::RuleFolderAll, kSheetRuleButtons, Square(20, 52, 16), "rule-folder-all.svg"},
      {S::RuleFolderMask, kSheetRuleButtons, Square(40, 52, 16), "rule-folder-mask.svg"},
      {S::RuleFolderRecursive, kSheetRuleButtons, Square(60, 52, 16), "rule-folder-recursive.svg"},
      {S::RuleConcerned, kSheetRuleButtons, Square(80, 52, 16), "rule-concerned.svg"},
      {S::CoverNone, kSheetTiles, Square(0, kSmallRow, 16), "cover-none.svg"},
      {S::CoverPartial, kSheetTiles, Square(20, kSmallRow, 16), "cover-partial.svg"},
      {S::CoverFull, kSheetTiles, Square(40, kSmallRow, 16), "cover-full.svg"},
      {S::FileMark, kSheetTiles, Square(60, kSmallRow, 16), "file-mark.svg"},
      {S::DriveDisk, kSheetTiles, Square(80, kSmallRow, 16), "drive-disk.svg"},
      {S::DriveRemovable, kSheetTiles, Square(100, kSmallRow, 16), "drive-removable.svg"},
      {S::DriveNetwork, kSheetTiles, Square(120, kSmallRow, 16), "drive-network.svg"},
      {S::DriveOptical, kSheetTiles, Square(140, kSmallRow, 16), "drive-optical.svg"},
      {S::MenuChecked, kSheetTiles, Square(160, kSmallRow, 16), "menu-checked.svg"},
      {S::MenuUnchecked, kSheetTiles, Square(180, kSmallRow, 16), "menu-unchecked.svg"},
      {S::MenuSettings, kSheetMenu, Square(0, 0, 16), "menu-settings.svg"},
      {S::MenuExtended, kSheetMenu, Square(20, 0, 16), "menu-extended.svg"},
      {S::MenuUpdate, kSheetMenu, Square(40, 0, 16), "menu-update.svg"},
      {S::MenuLog, kSheetMenu, Square(60, 0, 16), "menu-log.svg"},
      {S::MenuHelp, kSheetMenu, Square(80, 0, 16), "menu-help.svg"},
      {S::MenuInfo, kSheetMenu, Square(100, 0, 16), "menu-info.svg"},
      {S::DialogQuestion, kSheetDialog, Square(0, 0, 48), "dialog-question.svg"},
      {S::DialogInformation, kSheetDialog, Square(52, 0, 48), "dialog-information.svg"},
      {S::DialogWarning, kSheetDialog, Square(104, 0, 48), "dialog-warning.svg"},
      {S::DialogKeyWord, kSheetDialog, Square(156, 0, 48), "dialog-keyword.svg"},
      {S::DialogRestore, kSheetDialog, Square(208, 0, 48), "dialog-restore.svg"},
      {S::Wordmark, kSheetText, {0, 0, 240, 56}, "wordmark.svg"},
      {S::WordmarkSmall, kSheetText, {0, 60, 120, 28}, "wordmark-small.svg"},
      {S::Head, kSheetHead, {0, 0, 628, 72}, "head.svg"},
      {S::Splash, kSheetSplash, {0, 0, 480, 300}, "splash.svg"},
      {S::WizardSide, kSheetWizard, {0, 0, 164, 314}, "wizard-side.svg"},
      {S::TrayIcon, kSheetTiles, Square(0, kTrayTop, kTrayIconSize), "tray-face.svg"},
  }};
}();

constexpr const tSpriteEntry& AtlasEntry(tSprite sprite) {
  return kAtlas[static_cast<std::size_t>(sprite)];
}

namespace atlas_detail {
constexpr bool Inside(const tRect& r, const tSheet& sheet) {
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= sheet.width &&
         r.y + r.h <= sheet.height;
}
constexpr bool Overlap(const tRect& a, const tRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
constexpr bool AtlasIsSound() {
  for (std::size_t i = 0; i < kAtlas.size(); ++i) {
    const tSpriteEntry& e = kAtlas[i];
    if (static_cast<std::size_t>(e.sprite) != i) return false;
    if (!Inside(e.rect, kSheets[e.sheet])) return false;
    for (std::size_t j = i + 1; j < kAtlas.size(); ++j)
      if (kAtlas[j].sheet == e.sheet && Overlap(e.rect, kAtlas[j].rect)) return false;
    // The knob's and the tray's frames belong to nothing else.
    if (e.sheet == kSheetTiles && e.sprite != tSprite::KnobBackup &&
        e.sprite != tSprite::KnobRestore) {
      for (int f = 0; f < kKnobFrameCount; ++f)
        if (Overlap(e.rect, KnobFrameRect(f))) return false;
      for (int f = 0; f < kTrayFrameCount; ++f)
        if (Overlap(e.rect, TrayFrameRect(f))) return false;
    }
  }
  for (int f = 0; f < kTrayFrameCount; ++f)
    if (!Inside(TrayFrameRect(f), kSheets[kSheetTiles])) return false;
  int next = 2;
  for (const tKnobKind& kind : kKnobKinds) {
    if (kind.first != next || kind.loop < 1) return false;
    next += kind.Frames();
  }
  return next == kKnobFrameCount;
}
}  // namespace atlas_detail
static_assert(atlas_detail::AtlasIsSound(),
              "the atlas lists every sprite in order, inside its sheet, without overlaps");

}  // namespace qb::ui
