#pragma once
// The key sheet: the key word and today's date filled into the template
// "quillbank_<language>.rtf", for the user to print and keep for a total loss.
//
// The template is a read-only file the program ships: it is looked up in the program
// (data) directory first, then in the shared data directory (platform/data_dir.h).

#include <memory>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "shell/core/report_sources.h"

namespace qb {

// Texts of the key-sheet step of the set-up wizard.
inline constexpr const char* kKeySheetPrintTitle = "Quillbank Schlüsselwort";
inline constexpr const char* kKeySheetFailureCaption = "Schlüsselwort ausdrucken";
inline constexpr const char* kKeySheetFailureText =
    "Das Ausdrucken des Schlüsselworts wurde abgebrochen oder es trat ein Fehler auf.";

// Text as it stands in an RTF document: "\", "{" and "}" escaped, a tab as \tab, every
// character beyond ASCII and every other control character as \uN? (UTF-16 units).
std::string RtfText(std::string_view text);

// "quillbank_" + language code + ".rtf".
std::string KeySheetTemplateName(const std::string& languageCode);

// The template for the language: program directory, then the shared data directory; when
// neither holds it, the German template ("ger", the only text set there is) in the same
// places. Empty when none is found.
std::string FindKeySheetTemplate(const std::string& languageCode);

// The language code of the settings ("Sprache").
std::string KeySheetLanguage();

// The values of the key sheet: "schluessel" = the key word, "datum" = the date in the
// short form "DD.MM.YY", both as text written for RTF (RtfText), so that a key word with
// "\", "{", "}" or letters beyond ASCII is printed exactly as it is.
std::shared_ptr<TTopStaticDataSource> KeySheetSource(const std::string& keyWord,
                                                     tDateTime date = NowDateTime());

// The file the key sheet is written to for printing: temporary folder + "/quillbank.rtf";
// empty without a temporary folder.
std::string KeySheetOutputFile();

// Writes the filled key sheet to `outputFile` (mode 0600: it holds the key word). False
// when the template is missing or the file cannot be written.
bool WriteKeySheet(const std::string& keyWord, const std::string& outputFile,
                   tDateTime date = NowDateTime());

// The key sheet written to KeySheetOutputFile() for printing; the file is deleted when the
// object goes, whatever happened in between.
class tKeySheetFile {
 public:
  explicit tKeySheetFile(const std::string& keyWord);
  ~tKeySheetFile();
  tKeySheetFile(const tKeySheetFile&) = delete;
  tKeySheetFile& operator=(const tKeySheetFile&) = delete;

  // True when the file was written.
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// Deletes key sheets left over in the temporary folder ("quillbank*.rtf"), as at start.
void DeleteLeftoverKeySheets();

}  // namespace qb
