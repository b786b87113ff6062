#pragma once
// The splash window of the start: the skin's splash picture with the program's version
// below it. It stays up while the worker loads the account file and the index, and then
// for a while longer (2000 ms), before it closes and frees itself.

#include <QWidget>

class QLabel;

namespace qb::windows {

class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kKeepMs = 2000;

  explicit TSplashForm(QWidget* parent = nullptr);

  // Shows the splash and paints it at once.
  void ShowNow();
  // Closes and frees the splash `ms` milliseconds from now (the event loop keeps running).
  void CloseAfter(int ms);

  QLabel* VersionLabel() const { return version_; }

 private:
  QLabel* picture_;
  QLabel* version_;
};

}  // namespace qb::windows
