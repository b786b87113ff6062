/*
 * Builds the about dialog as one vertical column. From top to bottom it holds an optional wordmark
 * picture, the product caption in a larger bold font, the version line, a muted word-wrapped
 * description, and a default close button that accepts the dialog.
 */
#include "shell/windows/info_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/windows/program_version.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"
#include "ui/palette.h"
#include "ui/skin.h"
#include "ui/tile_image.h"

namespace qb::windows {

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TInfoForm"));
  setWindowTitle(ui::DesktopText(ui::kDtInfoTitle) + QStringLiteral(" – ") +
                 ui::TableText(ui::kTextCaption));
  auto* wordmark = new ui::TTileImage(this);
  wordmark->SetPicture(ui::tSkin::Sprite(ui::tSprite::Wordmark));
  wordmark->FitToPicture();
  auto* product = new ui::TTDBLabel(this);
  product->setObjectName(QStringLiteral("LB_Produkt"));
  product->SetCaptionIds(kUnitButtons, 0);
  QFont big = product->font();
  // The label's own size grows by 1.4, e.g. 9 pt becomes 12.6 pt.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  product->setFont(big);
  // Kept in version_ so that callers can read the shown text through VersionLabel().
  version_ = new QLabel(ui::Q(windows::VersionLabel(ProgramVersion())), this);
  version_->setObjectName(QStringLiteral("LB_Version"));
  auto* description = new ui::TTDBLabel(this);
  description->setObjectName(QStringLiteral("LB_Beschreibung"));
  description->SetCaptionIds(kUnitDesktop, ui::kDtInfoText);
  description->setWordWrap(true);
  // The minimum width gives the wrapped description lines of a readable length instead of a narrow
  // column.
  description->setMinimumWidth(380);
  QPalette muted = description->palette();
  muted.setColor(QPalette::WindowText, ui::kMutedInk);
  description->setPalette(muted);
  auto* close = new ui::TTDBButton(this);
  close->setObjectName(QStringLiteral("BTN_Schliessen"));
  close->SetCaptionIds(kUnitDesktop, ui::kDtInfoClose);
  close->setProperty("accent", true);
  // As the default button, Enter closes the dialog as well.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(12);
  // Without a loaded wordmark sprite the picture stays out of the layout instead of leaving an
  // empty slot above the product name.
  if (!wordmark->Picture().isNull()) layout->addWidget(wordmark, 0, Qt::AlignLeft);
  layout->addWidget(product);
  layout->addWidget(version_);
  layout->addWidget(description);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  // The stretch pushes the close button to the right edge.
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

}  // namespace qb::windows
