#pragma once
// The restore mode's page of the main window: what is stored on the server. For now it
// shows the folders that hold stored files and how many files and versions there are; the
// tree of stored folders, the file and version lists and the restore commands join it later.

#include <QWidget>

class QLabel;
class QListWidget;

namespace qb {
class tVerRoot;
}

namespace qb::windows {

class TRestorePage : public QWidget {
  Q_OBJECT
 public:
  explicit TRestorePage(QWidget* parent = nullptr);

  // Shows the version tree (null: the trees are being replaced; nothing is kept).
  void ShowVersions(tVerRoot* root);
  // The version tree's root node is shown expanded (restore mode begins so).
  void ExpandRoot();

  int FolderCount() const;
  int FileCount() const { return files_; }

 private:
  QLabel* summary_;
  QListWidget* folders_;
  int files_ = 0;
};

}  // namespace qb::windows
