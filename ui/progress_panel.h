#pragma once
// The progress panel at the foot of the main window and the quota panel in its place.
//
// Modes: 0 shows the quota panel and hides the progress lines and the abort button; every
// other mode shows the abort button and, from mode 2 on, the progress lines: 2 line 1,
// 3 lines 1 and 2, 4 line 1 and bar 1, 5 lines 1 and 2 and bar 2, 6 both lines and both
// bars. Texts and bars are repainted at most every 100 ms (calls in between only change the
// mode). Line 1 is shortened with "..." at its end, line 2 as a path.

#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace qb::ui {

class TGraphicProgressBar;
class TQuotaPanel;
class TTDBButton;
class TTDBLabel;

class TProgressPanel : public QWidget {
  Q_OBJECT
 public:
  // Milliseconds of a monotonic clock.
  using tClock = std::function<qint64()>;
  static constexpr qint64 kRepaintIntervalMs = 100;

  explicit TProgressPanel(QWidget* parent = nullptr);

  // The clock of the repaint rule (tests set their own).
  void SetClock(tClock clock);

  // The host's progress calls.
  void ProgressText(const QString& line1, const QString& line2);                  // mode 3
  void ProgressOne(const QString& line, double fraction);                         // mode 4
  void ProgressTwo(const QString& line1, const QString& line2, double fraction);  // 5 or 4
  // Bar 1 shows `fraction2` and bar 2 `fraction1`.
  void ProgressBoth(const QString& line1, const QString& line2, double fraction1,
                    double fraction2);  // mode 6
  // Mode 0; the stop request is cleared.
  void ProgressEnd();

  // Shows the layout of a mode; entering a mode other than 0 from 0 clears the stop request.
  void SetMode(int mode);
  int Mode() const { return mode_; }
  bool Busy() const { return mode_ != 0; }

  // The user's stop request (the abort button, or the program closing).
  bool AbortRequested() const { return abortRequested_; }
  void SetAbortRequested(bool flag);

  TQuotaPanel* QuotaPanel() const { return quota_; }
  TTDBButton* AbortButton() const { return abort_; }
  TTDBLabel* Line1() const { return line1_; }
  TTDBLabel* Line2() const { return line2_; }
  TGraphicProgressBar* Bar1() const { return bar1_; }
  TGraphicProgressBar* Bar2() const { return bar2_; }
  // The texts as given (before shortening).
  QString FullLine1() const { return text1_; }
  QString FullLine2() const { return text2_; }
  // How often texts and bars were repainted.
  int Repaints() const { return repaints_; }

 signals:
  // A mode other than 0 begins (true) or mode 0 returns (false).
  void busyChanged(bool busy);
  // The abort button was pressed.
  void abortClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Changes the mode; true when the texts and bars may be repainted now.
  bool Enter(int mode);
  // Sets a bar unless the fraction is -0.5 or less and the panel already showed `mode`.
  void SetBar(TGraphicProgressBar* bar, double fraction, int previousMode, int mode);
  void Repaint();
  void ShortenTexts();

  TQuotaPanel* quota_;
  QWidget* progress_;  // TP_Progress
  TTDBLabel* line1_;
  TTDBLabel* line2_;
  TGraphicProgressBar* bar1_;
  TGraphicProgressBar* bar2_;
  TTDBButton* abort_;
  tClock clock_;
  int mode_ = 0;
  bool abortRequested_ = false;
  qint64 lastRepaint_ = 0;
  bool repainted_ = false;
  int repaints_ = 0;
  QString text1_;
  QString text2_;
};

}  // namespace qb::ui
