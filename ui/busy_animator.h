#pragma once
// The busy animation: long operations turn the knob's ring and keep the window alive
// through it. Six kinds (1 switching to restore mode, 2 switching to backup mode, 3 backup,
// 4 restore, 5 counting files, 6 deleting), each an intro, a looping middle part and an
// outro of 70 × 70 frames (ui/skin.h). At most one frame per 33 ms; kinds 1 and 2 also
// slide the mode buttons (slid()); the tray icon animates while an animation runs
// (runningChanged()).
//
// Pump() lets pending events run with the busy flag set: while it is set the main window
// ignores every command (buttons, menus, the schedule timer), so nothing starts inside a
// running operation.

#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <vector>

#include "ui/skin.h"

namespace qb::ui {

class TRadAnimator : public QObject {
  Q_OBJECT
 public:
  using tClock = std::function<qint64()>;
  // The frames of a kind (tSkin::Knob in the program).
  using tFrameSource = std::function<const tKnobAnimation&(int kind)>;
  static constexpr int kFrameIntervalMs = 33;

  explicit TRadAnimator(QObject* parent = nullptr);

  void SetFrameSource(tFrameSource source);
  void SetClock(tClock clock);
  // The shortest time between two frames (33 ms; tests shorten it).
  void SetFrameInterval(int ms);
  int FrameInterval() const { return interval_; }

  // Starts an animation of `kind` 1..6 from its first frame (a running one ends).
  void Start(int kind);
  // Shows the next frame unless the last one is younger than the frame interval.
  void Step();
  // Leaves the loop: the remaining frames play by themselves up to the end.
  void Finish();
  // Ends at once, without the remaining frames.
  void Stop();
  // Plays a whole animation of `kind` (intro and outro) and returns when it is over, with
  // the busy flag set meanwhile: the mode switch.
  void Play(int kind);
  // Lets pending events run once, with the busy flag set.
  void Pump();

  bool Running() const { return kind_ != 0; }
  int Kind() const { return kind_; }
  bool Finishing() const { return finishing_; }
  // True while Pump or Play let events run.
  bool Busy() const { return busy_ > 0; }
  // Frames shown since the program began (tests count them).
  int FramesShown() const { return framesShown_; }

 signals:
  // The knob shows `frame`.
  void frameShown(const QPixmap& frame);
  // An animation began (true) or ended (false).
  void runningChanged(bool running);
  // Kinds 1 and 2: the mode buttons are `position` (0..1) of the way to the new mode.
  void slid(int kind, double position);
  // The animation of `kind` showed its last frame.
  void finished(int kind);

 private:
  enum class tPhase { Intro, Loop, Outro };
  void Advance();
  void End();
  const tKnobAnimation& Frames() const;

  tFrameSource source_;
  tClock clock_;
  QTimer* finishTimer_;
  int interval_ = kFrameIntervalMs;
  int kind_ = 0;
  tPhase phase_ = tPhase::Intro;
  size_t index_ = 0;
  bool finishing_ = false;
  bool stepped_ = false;
  qint64 lastStep_ = 0;
  int busy_ = 0;
  int framesShown_ = 0;
  int slideDone_ = 0;
};

}  // namespace qb::ui
