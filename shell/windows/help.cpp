/*
 * Finds and opens the help pages and the log with the desktop's default handler. HelpPage searches
 * two folders for a topic's page. Both openers go through OpenFile, which shows a message over the
 * parent when the file is missing or will not open.
 */
#include "shell/windows/help.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "ui/desktop_texts.h"
#include "ui/message_box.h"

namespace qb::windows {

std::string HelpPage(int topic) {
  const std::string name = "help/hilfe-" + std::to_string(topic) + ".html";
  // The program folder is tried before the shared data folder, so a page in the program folder
  // wins.
  for (const std::string& folder : {ExcludeBackslashes(ProgramDir()), SharedDataDirectory()}) {
    const std::string path = JoinPath(folder, name);
    if (PathExists(path)) return path;
  }
  return "";
}

namespace {

bool OpenFile(const std::string& path, int missingText, QWidget* parent) {
  if (!path.empty() && PathExists(path) &&
      QDesktopServices::openUrl(QUrl::fromLocalFile(ui::Q(path))))
    return true;
  ui::TMessageBox::Show(parent, ui::TableText(ui::kTextCaption),
                        ui::DesktopText(missingText).arg(ui::Q(path)), kStyleInformation);
  return false;
}

}  // namespace

bool OpenHelpTopic(int topic, QWidget* parent) {
  std::string page = HelpPage(topic);
  // The bare relative name is passed on with no page found, so the message can name the page
  // sought.
  if (page.empty()) page = "help/hilfe-" + std::to_string(topic) + ".html";
  return OpenFile(page, ui::kDtHelpMissing, parent);
}

bool OpenLog(QWidget* parent) {
  return OpenFile(AppFile("logfile.txt"), ui::kDtLogMissing, parent);
}

}  // namespace qb::windows
