/*
 * Builds a page with a title, a muted note and a grid of six rows, one per rule set, each with a
 * picture, a name and a rule count. ShowRules fills in the counts and the total. SelectRuleSet
 * picks the highlighted set, and ApplySkin refreshes the pictures. All three end in MarkActive,
 * which repaints every row's colours, font weight and picture from `active_`.
 */
#include "shell/windows/backup_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/regel_menge.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"
#include "ui/palette.h"
#include "ui/skin.h"

namespace qb::windows {
namespace {

// One picture per row in row order, so index i belongs to rule set i + 1.
constexpr std::array<ui::tSprite, 6> kTabPictures = {
    ui::tSprite::TabSofort,   ui::tSprite::TabTaeglich,  ui::tSprite::TabWoechentlich,
    ui::tSprite::Tab14Taegig, ui::tSprite::TabMonatlich, ui::tSprite::TabEinmal};

}  // namespace

TBackupPage::TBackupPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TS_Backup"));
  auto* title = new ui::TTDBLabel(this);
  title->setObjectName(QStringLiteral("LB_BackupTitel"));
  title->SetCaptionIds(kUnitDesktop, ui::kDtBackupPageTitle);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* note = new ui::TTDBLabel(this);
  note->setObjectName(QStringLiteral("LB_BackupHinweis"));
  note->SetCaptionIds(kUnitDesktop, ui::kDtBackupPageNote);
  note->setWordWrap(true);
  QPalette muted = note->palette();
  muted.setColor(QPalette::WindowText, ui::kMutedInk);
  note->setPalette(muted);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  // Rule set i + 1 goes to grid row i % 3 and column i / 3, so sets 1 to 3 fill the first column
  // and 4 to 6 the second; for example, i = 4 (set 5) lands in row 1, column 1.
  for (int i = 0; i < 6; ++i) {
    tSetRow& row = rows_[static_cast<size_t>(i)];
    row.row = new QWidget(this);
    row.row->setObjectName(QStringLiteral("RM_%1").arg(i + 1));
    row.row->setAutoFillBackground(true);
    row.row->setMinimumHeight(40);
    row.picture = new QLabel(row.row);
    row.picture->setFixedSize(24, 24);
    row.picture->setScaledContents(true);
    // The name is entry i + 2 of the rules unit's texts, so set 1 takes entry 2.
    row.name = new QLabel(ui::Q(LoadUnitText(kUnitRules, i + 2)), row.row);
    row.count = new QLabel(row.row);
    auto* line = new QHBoxLayout(row.row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(12);
    line->addWidget(row.picture);
    line->addWidget(row.name, 1);
    line->addWidget(row.count);
    grid->addWidget(row.row, i % 3, i / 3);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(title);
  layout->addWidget(note);
  layout->addLayout(grid);
  layout->addStretch(1);
  // With no rules every count reads 0 and the default set is highlighted, so the page is complete
  // before any rules arrive.
  ShowRules(nullptr);
}

// Re-running MarkActive fetches every row's picture from the skin anew.
void TBackupPage::ApplySkin() {
  MarkActive();
}

void TBackupPage::ShowRules(const tRegelRoot* rules) {
  // The total is rebuilt from zero on each call, so a null `rules` leaves it at 0.
  total_ = 0;
  for (int i = 0; i < 6; ++i) {
    const int count = rules ? rules->Menge(i + 1).Count() : 0;
    total_ += count;
    rows_[static_cast<size_t>(i)].count->setText(ui::DesktopText(ui::kDtRuleCount).arg(count));
  }
  MarkActive();
}

void TBackupPage::SelectRuleSet(int kind) {
  // Values outside 1..6 are ignored and leave the current highlight unchanged.
  if (kind < 1 || kind > 6) return;
  active_ = kind;
  MarkActive();
}

void TBackupPage::MarkActive() {
  for (int i = 0; i < 6; ++i) {
    tSetRow& row = rows_[static_cast<size_t>(i)];
    // `active_` counts from 1 while `i` counts from 0.
    const bool active = i + 1 == active_;
    const QColor back = active ? ui::kAccentBackup : ui::kPanel;
    const QColor text = active ? QColor(Qt::white) : ui::kInk;
    // Every colour group: the page is disabled while the window is busy and must stay legible.
    for (QWidget* part :
         {row.row, static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.count)}) {
      QPalette palette = part->palette();
      for (QPalette::ColorGroup group :
           {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, back);
        palette.setColor(group, QPalette::WindowText, text);
      }
      part->setPalette(palette);
    }
    QFont font = row.name->font();
    font.setBold(active);
    row.name->setFont(font);
    // The schedule's picture, white on the accent colour.
    const ui::tSprite picture = kTabPictures[static_cast<size_t>(i)];
    row.picture->setPixmap(active ? ui::tSkin::Tinted(picture, Qt::white)
                                  : ui::tSkin::Sprite(picture));
  }
}

}  // namespace qb::windows
