/*
 * Wraps a system tray icon with a two-item context menu and a frame animation driven by a timer;
 * Animated() is true exactly while that timer runs. Menu choices are passed on as restoreChosen
 * and quitChosen, and a single click or double click on the icon as activated. The menu has no
 * parent object, so the destructor detaches it from the icon and deletes it.
 */
#include "ui/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"

namespace qb::ui {

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent),
      icon_(new QSystemTrayIcon(this)),
      menu_(new QMenu),
      restore_(new TTDBMenuItem(menu_)),
      quit_(new TTDBMenuItem(menu_)),
      timer_(new QTimer(this)) {
  restore_->setObjectName(QStringLiteral("PUTIRestore"));
  restore_->SetCaptionIds(kUnitDesktop, kDtTrayRestore);
  quit_->setObjectName(QStringLiteral("PUTIBeenden"));
  quit_->SetCaptionIds(kUnitDesktop, kDtTrayQuit);
  menu_->addAction(restore_);
  menu_->addSeparator();
  menu_->addAction(quit_);
  icon_->setContextMenu(menu_);
  connect(restore_, &QAction::triggered, this, &TTrayIcon::restoreChosen);
  connect(quit_, &QAction::triggered, this, &TTrayIcon::quitChosen);
  connect(menu_, &QMenu::aboutToShow, this, &TTrayIcon::menuAboutToShow);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // Other activation reasons, such as a context-menu or middle click, are ignored.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) emit activated();
  });
  timer_->setInterval(kFrameTimeMs);
  connect(timer_, &QTimer::timeout, this, &TTrayIcon::NextFrame);
}

TTrayIcon::~TTrayIcon() {
  // Detach first so the icon holds no pointer to the menu being deleted.
  icon_->setContextMenu(nullptr);
  delete menu_;
}

void TTrayIcon::SetPictures(const QIcon& still, const std::vector<QIcon>& frames) {
  still_ = still;
  frames_ = frames;
  // While animating, the new still icon is only stored; SetAnimated(false) shows it.
  if (!Animated()) icon_->setIcon(still_);
}

void TTrayIcon::SetHint(const QString& hint) {
  icon_->setToolTip(hint);
}

void TTrayIcon::Show() {
  icon_->show();
}

bool TTrayIcon::Visible() const {
  return icon_->isVisible();
}

void TTrayIcon::SetAnimated(bool on) {
  if (on == Animated()) return;
  // Turning on with no frames takes the else branch, so the timer stays stopped and Animated()
  // stays false.
  if (on && !frames_.empty()) {
    frame_ = 0;
    icon_->setIcon(frames_[0]);
    timer_->start();
  } else {
    timer_->stop();
    icon_->setIcon(still_);
  }
}

void TTrayIcon::NextFrame() {
  if (frames_.empty()) return;
  // Wraps around, for example with 4 frames the index goes 3 to 0.
  frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
  icon_->setIcon(frames_[static_cast<size_t>(frame_)]);
}

}  // namespace qb::ui
