#pragma once
// The two small question dialogs of the engine: going online ("OK", "Abbrechen", "Nicht mehr
// &fragen"; it answers "OK" by itself after 20 seconds) and overwriting a file on restore
// ("&Ja", "&Alle überschreiben", "&Nein", "Abbrechen").

#include <QDialog>
#include <QString>

#include "shell/core/host.h"

class QLabel;
class QPushButton;
class QTimer;

namespace qb::ui {

class TDlgAskForConnect : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kAutoOkMs = 20000;

  TDlgAskForConnect(const QString& caption, const QString& text1, const QString& text2,
                    QWidget* parent = nullptr);
  // The time after which the dialog answers "OK" (tests shorten it).
  void SetAutoOkTime(int ms);
  // Shows the dialog modally and returns the answer.
  tOnlineAnswer Ask();

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* NeverButton() const { return never_; }

 private:
  void Tick();

  QLabel* countdown_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* never_;
  QTimer* timer_;
  int remainingMs_ = kAutoOkMs;
  tOnlineAnswer answer_ = tOnlineAnswer::Cancel;
};

class TDlgAskForOverwrite : public QDialog {
  Q_OBJECT
 public:
  TDlgAskForOverwrite(const QString& caption, const QString& target, QWidget* parent = nullptr);
  tOverwriteAnswer Ask();

  QPushButton* YesButton() const { return yes_; }
  QPushButton* AllButton() const { return all_; }
  QPushButton* NoButton() const { return no_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QPushButton* yes_;
  QPushButton* all_;
  QPushButton* no_;
  QPushButton* cancel_;
  tOverwriteAnswer answer_ = tOverwriteAnswer::Cancel;
};

}  // namespace qb::ui
