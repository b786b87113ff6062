#pragma once
// The info window: the product, its version ("Version 3.00  (Build 620)") and a short
// description.

#include <QDialog>

class QLabel;

namespace qb::windows {

class TInfoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInfoForm(QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return version_; }

 private:
  QLabel* version_;
};

}  // namespace qb::windows
