#pragma once
// The icon in the notification area: the still icon, an animation of its frames (150 ms
// each) while the program works, and the menu "Wiederherstellen" / "Beenden".

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace qb::ui {

class TTDBMenuItem;

class TTrayIcon : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFrameTimeMs = 150;

  explicit TTrayIcon(QObject* parent = nullptr);
  ~TTrayIcon() override;

  // The still icon and the animation's frames.
  void SetPictures(const QIcon& still, const std::vector<QIcon>& frames);
  void SetHint(const QString& hint);
  void Show();
  bool Visible() const;

  // The animation runs while `on`; off shows the still icon again.
  void SetAnimated(bool on);
  bool Animated() const { return timer_->isActive(); }
  int FrameIndex() const { return frame_; }

  TTDBMenuItem* RestoreItem() const { return restore_; }
  TTDBMenuItem* QuitItem() const { return quit_; }
  QMenu* Menu() const { return menu_; }
  QSystemTrayIcon* Icon() const { return icon_; }

 signals:
  void restoreChosen();
  void quitChosen();
  // A click on the icon itself.
  void activated();
  // The menu is about to open (the window decides whether restore is possible).
  void menuAboutToShow();

 private:
  void NextFrame();

  QSystemTrayIcon* icon_;
  QMenu* menu_;
  TTDBMenuItem* restore_;
  TTDBMenuItem* quit_;
  QTimer* timer_;
  QIcon still_;
  std::vector<QIcon> frames_;
  int frame_ = 0;
};

}  // namespace qb::ui
