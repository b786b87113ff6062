/*
 * Shows the storage quota. ShowQuota formats the used, total and free byte counts with the shared
 * unit words into the labels and sets the quota bar. The same fraction goes to an optional second
 * bar given through SetBottomBar. Both bars get the 0.9 warning mark and are given the same
 * fraction. A negative total stands for an unknown quota: total and free then read the unknown
 * text, and both bars show 0.
 */
#include "ui/quota_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "shell/core/paths.h"
#include "ui/desktop_texts.h"
#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/palette.h"

namespace qb::ui {

// The four unit words of the shared unit are handed to FormatSize together with the count.
QString FormatBytes(std::int64_t bytes) {
  return Q(FormatSize(LoadUnitText(kUnitShared, 1), LoadUnitText(kUnitShared, 2),
                      LoadUnitText(kUnitShared, 3), LoadUnitText(kUnitShared, 4), bytes));
}

TQuotaPanel::TQuotaPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TP_Quota"));
  title_ = new TTDBLabel(this);
  title_->setObjectName(QStringLiteral("LB_QuotaTitel"));
  title_->SetCaptionIds(kUnitDesktop, kDtQuotaTitle);
  value_ = new TTDBLabel(this);
  value_->setObjectName(QStringLiteral("LB_Quota_Value"));
  QFont big = value_->font();
  // The large figure uses 1.6 times the label's own font size, in bold.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  value_->setFont(big);
  total_ = new TTDBLabel(this);
  total_->setObjectName(QStringLiteral("LB_QuotaGesamt"));
  used_ = new TTDBLabel(this);
  used_->setObjectName(QStringLiteral("LB_QuotaBelegt"));
  free_ = new TTDBLabel(this);
  free_->setObjectName(QStringLiteral("LB_QuotaFrei"));
  for (TTDBLabel* label : {total_, used_, free_}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kMutedInk);
    label->setPalette(palette);
  }
  bar_ = new TGraphicProgressBar(this);
  bar_->setObjectName(QStringLiteral("GPB_Quota"));
  bar_->setFixedHeight(10);
  bar_->SetWarnAbove(0.9);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(title_, 0, Qt::AlignBottom);
  top->addStretch(1);
  top->addWidget(value_, 0, Qt::AlignBottom);
  layout->addLayout(top);
  layout->addWidget(bar_);
  auto* lines = new QHBoxLayout;
  lines->setSpacing(24);
  lines->addWidget(total_);
  lines->addWidget(used_);
  lines->addWidget(free_);
  lines->addStretch(1);
  layout->addLayout(lines);
  // The panel starts at 0 bytes used with total -1, so total and free read unknown and the bar is
  // empty.
  ShowQuota(0, 0, -1);
}

void TQuotaPanel::SetBottomBar(TGraphicProgressBar* bar) {
  bottomBar_ = bar;
  if (bottomBar_) {
    bottomBar_->SetWarnAbove(0.9);
    // A bar attached later takes over the fraction already shown and does not wait for the next
    // ShowQuota.
    bottomBar_->SetFraction(bar_->Fraction());
  }
}

void TQuotaPanel::ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) {
  const QString used = FormatBytes(bytesUsed);
  const bool known = bytesTotal >= 0;
  // FormatBytes pads its result on the left, which the large value trims away, so the unknown text
  // gets a single space of its own after the label text.
  const QString unknown = QLatin1Char(' ') + DesktopText(kDtUnknown);
  value_->setText(used.trimmed());
  total_->setText(DesktopText(kDtQuotaTotal) + (known ? FormatBytes(bytesTotal) : unknown));
  used_->setText(DesktopText(kDtQuotaUsed) + used);
  free_->setText(DesktopText(kDtQuotaFree) +
                 (known ? FormatBytes(bytesTotal - bytesUsed) : unknown));
  // An unknown quota, or a fraction that is NaN or infinite, shows an empty bar; a finite fraction
  // is passed on without clamping.
  const double fraction = known && std::isfinite(fractionUsed) ? fractionUsed : 0.0;
  bar_->SetFraction(fraction);
  if (bottomBar_) bottomBar_->SetFraction(fraction);
}

}  // namespace qb::ui
