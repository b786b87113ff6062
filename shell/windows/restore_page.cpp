/*
 * Builds the restore page's widgets and fills them from a version tree. The widgets are a title, a
 * muted note, a summary line and a folder list that cannot be selected. ShowVersions walks the
 * tree recursively, lists each folder that directly holds files, and writes the file, version and
 * folder counts into the summary. FileCount and FolderCount read back what the last call found.
 * The constructor calls ShowVersions(nullptr), so the page starts empty with a zero summary.
 */
#include "shell/windows/restore_page.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "model/version_tree.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"
#include "ui/palette.h"
#include "ui/skin.h"

namespace qb::windows {
namespace {

// Folders that hold files, depth first in their stored order; counts files and versions.
void CollectFolders(const tVerDir& dir, QStringList& folders, int& files, int& versions) {
  // A folder is listed only if it holds files itself; folders with only subfolders are skipped but
  // still searched. A parent is listed before its children.
  if (dir.FileCount() > 0) folders.push_back(ui::Q(dir.FolderPath()));
  for (int i = 0; i < dir.FileCount(); ++i) {
    ++files;
    // Each file adds its own number of versions to the total.
    versions += dir.File(i)->Count();
  }
  for (int i = 0; i < dir.Count(); ++i)
    if (const tVerDir* sub = dir.SubDir(i)) CollectFolders(*sub, folders, files, versions);
}

}  // namespace

TRestorePage::TRestorePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TS_Restore"));
  auto* title = new ui::TTDBLabel(this);
  title->setObjectName(QStringLiteral("LB_RestoreTitel"));
  title->SetCaptionIds(kUnitDesktop, ui::kDtRestorePageTitle);
  QFont titleFont = title->font();
  // The title is 1.25 times the label's default size and bold; for example, 10 pt becomes 12.5 pt.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* note = new ui::TTDBLabel(this);
  note->setObjectName(QStringLiteral("LB_RestoreHinweis"));
  note->SetCaptionIds(kUnitDesktop, ui::kDtRestorePageNote);
  note->setWordWrap(true);
  QPalette muted = note->palette();
  muted.setColor(QPalette::WindowText, ui::kMutedInk);
  note->setPalette(muted);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("LB_RestoreSumme"));
  folders_ = new QListWidget(this);
  folders_->setObjectName(QStringLiteral("VersionTree"));
  folders_->setIconSize(QSize(16, 16));
  // The list is display-only: it allows no selection and takes no keyboard focus.
  folders_->setSelectionMode(QAbstractItemView::NoSelection);
  folders_->setFocusPolicy(Qt::NoFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(title);
  layout->addWidget(note);
  layout->addWidget(summary_);
  // Stretch factor 1 gives the folder list all the spare height.
  layout->addWidget(folders_, 1);
  ShowVersions(nullptr);
}

// Clears and recounts on each call, so it can be called again whenever the tree changes; a null
// root gives 0, 0 and 0. Example: a root with 2 files (3 and 1 versions) and a subfolder with 1
// file (2 versions) gives 3 files, 6 versions and 2 folders.
void TRestorePage::ShowVersions(tVerRoot* root) {
  folders_->clear();
  files_ = 0;
  int versions = 0;
  QStringList folders;
  if (root) CollectFolders(*root, folders, files_, versions);
  // Every row gets the same folder picture.
  const QIcon folderIcon(ui::tSkin::Sprite(ui::tSprite::CoverNone));
  for (const QString& folder : folders)
    folders_->addItem(new QListWidgetItem(folderIcon, folder));
  summary_->setText(
      ui::DesktopText(ui::kDtRestoreSummary).arg(files_).arg(versions).arg(folders.size()));
}

void TRestorePage::ExpandRoot() {
  // The list is flat, so showing the root expanded only scrolls back to the top.
  folders_->scrollToTop();
}

int TRestorePage::FolderCount() const {
  return folders_->count();
}

}  // namespace qb::windows
