/*
 * Builds the printable key sheet. It picks a shipped RTF template by the language setting, falling
 * back to the default language, fills in the key word and the date escaped for RTF, and writes the
 * result into the program's temporary folder. tKeySheetFile ties that written file to the object's
 * lifetime, and DeleteLeftoverKeySheets removes any matching files still in the temporary folder.
 */
#include "shell/core/key_sheet.h"

#include <cstdint>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "platform/name_policy.h"
#include "shell/core/paths.h"
#include "shell/core/report.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

constexpr const char* kDefaultLanguage = "ger";

// The program directory wins over the shared data directory. An empty result means neither holds
// the file.
std::string FindShipped(const std::string& name) {
  const std::string inProgramDir = AppFile(name);
  if (IsExistingFile(inProgramDir)) return inProgramDir;
  const std::string shared = SharedDataDirectory();
  if (!shared.empty()) {
    const std::string inShared = JoinPath(shared, name);
    if (IsExistingFile(inShared)) return inShared;
  }
  return {};
}

// A language code usable in a file name: letters only.
bool PlainCode(const std::string& code) {
  // Letters only, at most eight of them. This keeps "/", "." and similar characters out of the
  // file name that is built from the code.
  if (code.empty() || code.size() > 8) return false;
  for (char c : code)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

std::string RtfText(std::string_view text) {
  std::string out;
  auto unit = [&out](std::uint32_t u) {
    out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(u))) + "?";
  };
  for (const char32_t c : DecodeUtf8(text)) {
    if (c == U'\\' || c == U'{' || c == U'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c > 0xFFFF && c <= 0x10FFFF) {
      const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      // Control characters other than tab, DEL and BMP characters beyond ASCII land here as one
      // 16-bit unit each.
      unit(static_cast<std::uint32_t>(c) & 0xFFFF);
    }
  }
  return out;
}

std::string KeySheetTemplateName(const std::string& languageCode) {
  return "quillbank_" + languageCode + ".rtf";
}

std::string FindKeySheetTemplate(const std::string& languageCode) {
  // A code that fails PlainCode goes straight to the default language.
  if (PlainCode(languageCode)) {
    if (std::string found = FindShipped(KeySheetTemplateName(languageCode)); !found.empty())
      return found;
  }
  // Empty when the default template is missing as well, which makes WriteKeySheet fail.
  return FindShipped(KeySheetTemplateName(kDefaultLanguage));
}

std::string KeySheetLanguage() {
  return ReadSetting(kSprache);
}

std::shared_ptr<TTopStaticDataSource> KeySheetSource(const std::string& keyWord, tDateTime date) {
  auto source = std::make_shared<TTopStaticDataSource>();
  source->SetValue("schluessel", RtfText(keyWord));
  source->SetValue("datum", RtfText(FormatShortDate(date)));
  return source;
}

std::string KeySheetOutputFile() {
  const std::string temp = TempDir();
  return temp.empty() ? std::string() : JoinPath(temp, "quillbank.rtf");
}

bool WriteKeySheet(const std::string& keyWord, const std::string& outputFile, tDateTime date) {
  const std::string templateFile = FindKeySheetTemplate(KeySheetLanguage());
  if (templateFile.empty() || outputFile.empty()) return false;
  return CreateReportFile(templateFile, outputFile, KeySheetSource(keyWord, date));
}

// path_ is set before writing, so the destructor removes even a partly written file. An empty path
// makes WriteKeySheet return false, and then nothing is deleted.
tKeySheetFile::tKeySheetFile(const std::string& keyWord) : path_(KeySheetOutputFile()) {
  ok_ = WriteKeySheet(keyWord, path_);
}

tKeySheetFile::~tKeySheetFile() {
  if (!path_.empty()) DeleteFileAt(path_);
}

void DeleteLeftoverKeySheets() {
  const std::string temp = TempDir();
  // nullptr: failures to delete are not collected.
  if (!temp.empty()) DeleteByMask(JoinPath(temp, "quillbank*.rtf"), nullptr);
}

}  // namespace qb
