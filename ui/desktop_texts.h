#pragma once
// The numbers of the desktop program's texts: the main window's of the specified set
// (unit 9 and the program's caption) and our own block (unit kUnitDesktop, base
// kOwnTextBase in data/texts_ger.tsv).

#include "shell/core/texts.h"
#include "ui/qt_text.h"

namespace qb::ui {

// Table indexes of the specified set that the windows show.
inline constexpr int kTextProgramCaption = 0;  // "Orvane Quillbank"
inline constexpr int kTextStoredFiles = 160;   // "Anzahl gesicherter Dateien:"
inline constexpr int kTextCaption = 161;       // "Orvane Quillbank"
inline constexpr int kTextCloseQuestion = 162;
inline constexpr int kTextPicturesMissing = 193;
inline constexpr int kTextTrayHintOld = 209;
inline constexpr int kTextTrayHint = 210;
inline constexpr int kTextInternetLibrary = 215;

// Numbers of our own unit (kUnitDesktop).
enum tDesktopText : int {
  kDtTrayRestore = 1,        // "Wiederherstellen"
  kDtTrayQuit = 2,           // "Beenden"
  kDtModeBackup = 3,         // "Sichern"
  kDtModeRestore = 4,        // "Wiederherstellen"
  kDtBackupNow = 5,          // "Jetzt sichern"
  kDtAbort = 6,              // "Abbrechen"
  kDtOptions = 7,            // "Optionen"
  kDtHelp = 8,               // "Hilfe"
  kDtMenuSettings = 9,       // "Einstellungen..."
  kDtMenuExpert = 10,        // "Erweiterter Modus"
  kDtMenuUpdate = 11,        // "Update durchführen"
  kDtMenuLog = 12,           // "Protokoll anzeigen"
  kDtMenuHelpTopic = 13,     // "Orvane Quillbank-Hilfe"
  kDtMenuUpdateHelp = 14,    // "Update"
  kDtMenuInfo = 15,          // "Info"
  kDtQuotaTotal = 16,        // "Speicherplatz (Gesamt):"
  kDtQuotaUsed = 17,         // "Belegt:"
  kDtQuotaFree = 18,         // "Frei:"
  kDtUnknown = 19,           // "unbekannt"
  kDtSettingsLater = 20,     // the settings dialog follows later
  kDtNotSetUp = 21,          // the data folder is not set up (%1: the folder)
  kDtInfoText = 22,          // the info window's description
  kDtOverwriteYes = 23,      // "&Ja"
  kDtOverwriteAll = 24,      // "&Alle überschreiben"
  kDtOverwriteNo = 25,       // "&Nein"
  kDtCancel = 26,            // "Abbrechen"
  kDtOverwriteText = 27,     // the file exists (%1: the file)
  kDtOk = 28,                // "OK"
  kDtNeverAsk = 29,          // "Nicht mehr &fragen"
  kDtAutoOk = 30,            // the automatic OK (%1: seconds)
  kDtLogMissing = 31,        // the log cannot be opened (%1: the file)
  kDtHelpMissing = 32,       // a help page cannot be opened (%1: the file)
  kDtUpdateSearch = 33,      // "Suche nach Updates"
  kDtUpdateFailed = 34,      // the update check failed (%1: the reason)
  kDtBackupPageTitle = 35,   // "Regeln und Zeitpläne"
  kDtBackupPageNote = 36,    // what the backup page will hold
  kDtRestorePageTitle = 37,  // "Gesicherte Dateien"
  kDtRestorePageNote = 38,   // what the restore page will hold
  kDtRuleCount = 39,         // "Regeln: %1"
  kDtRestoreSummary = 40,    // files, versions, folders (%1, %2, %3)
  kDtInfoTitle = 41,         // "Info"
  kDtInfoClose = 42,         // "Schließen"
  kDtQuotaTitle = 43,        // "Speicherplatz auf dem Server"
  kDtLastText = 43
};

// A text of our own unit.
inline QString DesktopText(int number) {
  return UnitText(kUnitDesktop, number);
}

}  // namespace qb::ui
