/*
 * Builds a frameless, stay-on-top splash: the skin picture with a muted version label below it,
 * sized to its content. ShowNow centres it on the primary screen's available area and paints it at
 * once. CloseAfter schedules the close, and WA_DeleteOnClose frees the window when that happens.
 */
#include "shell/windows/splash_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/windows/program_version.h"
#include "ui/palette.h"
#include "ui/qt_text.h"
#include "ui/skin.h"
#include "ui/tile_image.h"

namespace qb::windows {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TSplashForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ui::kPanel);
  setPalette(palette);
  picture_ = new QLabel(this);
  const QPixmap splash = ui::tSkin::Sprite(ui::tSprite::Splash);
  picture_->setPixmap(splash);
  // The picture label gets a fixed logical size only when the skin has a splash picture.
  if (!splash.isNull()) picture_->setFixedSize(ui::LogicalSize(splash));
  version_ = new QLabel(ui::Q(windows::VersionLabel(ProgramVersion())), this);
  version_->setObjectName(QStringLiteral("LB_Version"));
  version_->setAlignment(Qt::AlignCenter);
  QPalette muted = version_->palette();
  muted.setColor(QPalette::WindowText, ui::kMutedInk);
  version_->setPalette(muted);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->setSpacing(8);
  layout->addWidget(picture_);
  layout->addWidget(version_);
  // Sizes the window here so rect() already holds its final size when ShowNow centres it.
  adjustSize();
}

void TSplashForm::ShowNow() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1920×1040 at 0,0 has its centre at 959,519. A 400×300 splash
    // has its centre at 199,149, so its top-left goes to 760,370.
    move(area.center() - rect().center());
  }
  show();
  raise();
  // repaint paints immediately instead of waiting for the event loop, so the splash appears even
  // while the start-up work keeps the loop busy.
  repaint();
}

void TSplashForm::CloseAfter(int ms) {
  // The timer is bound to this window, so it does not fire if the window is destroyed first.
  QTimer::singleShot(ms, this, &QWidget::close);
}

}  // namespace qb::windows
