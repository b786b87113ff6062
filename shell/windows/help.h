#pragma once
// The program's help: German HTML pages of ours, one per help topic number
// ("help/hilfe-<topic>.html"), found in the data directory first and then in the shipped
// data folder, opened in the desktop's browser. And the log, opened with the desktop's
// viewer.

#include <string>

class QWidget;

namespace qb::windows {

// The help topics the windows use.
inline constexpr int kHelpTopicMain = 1;
inline constexpr int kHelpTopicUpdate = 4;

// The page of a topic; empty when there is none.
std::string HelpPage(int topic);
// Opens the page of a topic; tells the user (a message over `parent`) when it cannot.
bool OpenHelpTopic(int topic, QWidget* parent);
// Opens the program's log ("logfile.txt" in the data directory).
bool OpenLog(QWidget* parent);

}  // namespace qb::windows
