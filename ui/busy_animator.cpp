/*
 * Plays the knob animation in three phases: intro, loop and outro. Start resets the state and
 * shows the first frame. Step shows the next frame only once the frame interval has passed since
 * the last one. Finish marks the run as finishing and starts a timer whose ticks play the
 * remaining frames without further calls. End clears the kind, so Running() turns false, and emits
 * finished and runningChanged. Play and Pump hold the busy counter while events run.
 */
#include "ui/busy_animator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace qb::ui {
namespace {

qint64 MonotonicMs() {
  // The timer starts on the first call, and only differences between its values are used (in
  // Step).
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

// The busy flag for the lifetime of a scope.
class tBusyScope {
 public:
  // A counter rather than a flag, so nested scopes keep Busy() true until the outermost one ends.
  explicit tBusyScope(int& busy) : busy_(busy) { ++busy_; }
  ~tBusyScope() { --busy_; }
  tBusyScope(const tBusyScope&) = delete;
  tBusyScope& operator=(const tBusyScope&) = delete;

 private:
  int& busy_;
};

}  // namespace

TRadAnimator::TRadAnimator(QObject* parent)
    : QObject(parent),
      source_([](int kind) -> const tKnobAnimation& { return tSkin::Knob(kind); }),
      clock_(MonotonicMs),
      finishTimer_(new QTimer(this)) {
  finishTimer_->setInterval(interval_);
  connect(finishTimer_, &QTimer::timeout, this, &TRadAnimator::Advance);
}

void TRadAnimator::SetFrameSource(tFrameSource source) {
  source_ = std::move(source);
}

void TRadAnimator::SetClock(tClock clock) {
  clock_ = std::move(clock);
}

void TRadAnimator::SetFrameInterval(int ms) {
  interval_ = ms;
  finishTimer_->setInterval(ms);
}

const tKnobAnimation& TRadAnimator::Frames() const {
  return source_(kind_);
}

void TRadAnimator::Start(int kind) {
  // Other kinds are ignored, and a running animation is left as it is.
  if (kind < 1 || kind > 6) return;
  const bool wasRunning = Running();
  finishTimer_->stop();
  kind_ = kind;
  phase_ = tPhase::Intro;
  index_ = 0;
  finishing_ = false;
  stepped_ = false;
  slideDone_ = 0;
  // Restarting a running animation emits nothing here, because the running state stays the same.
  if (!wasRunning) emit runningChanged(true);
  Step();
}

void TRadAnimator::Step() {
  if (!Running()) return;
  const qint64 now = clock_();
  // Example: with an interval of 33 and the last step at 100 ms, a call at 120 returns and a call
  // at 133 advances. stepped_ lets the first step after Start through whatever the clock reads.
  if (stepped_ && now - lastStep_ < interval_) return;
  stepped_ = true;
  lastStep_ = now;
  Advance();
}

void TRadAnimator::Advance() {
  if (!Running()) return;
  const tKnobAnimation& frames = Frames();
  // Moves on to the next phase that has frames; the loop is left only when finishing.
  for (;;) {
    if (phase_ == tPhase::Intro && index_ >= frames.intro.size()) {
      // An empty intro goes straight on to the loop, or to the outro when finishing or when the
      // loop is empty.
      phase_ = finishing_ || frames.loop.empty() ? tPhase::Outro : tPhase::Loop;
      index_ = 0;
      continue;
    }
    if (phase_ == tPhase::Loop) {
      if (finishing_) {
        phase_ = tPhase::Outro;
        index_ = 0;
        continue;
      }
      if (index_ >= frames.loop.size()) index_ = 0;
    }
    break;
  }
  const std::vector<QPixmap>* list = phase_ == tPhase::Intro  ? &frames.intro
                                     : phase_ == tPhase::Loop ? &frames.loop
                                                              : &frames.outro;
  // Past the last outro frame, or with an empty outro, the run ends.
  if (index_ >= list->size()) {
    End();
    return;
  }
  emit frameShown((*list)[index_]);
  ++index_;
  ++framesShown_;
  if (kind_ == 1 || kind_ == 2) {
    // The buttons slide during the intro and the outro of a switch.
    const size_t slideFrames = frames.intro.size() + frames.outro.size();
    if (phase_ != tPhase::Loop && slideFrames > 0) {
      ++slideDone_;
      emit slid(kind_, std::min(1.0, static_cast<double>(slideDone_) / slideFrames));
    }
  }
}

void TRadAnimator::Finish() {
  if (!Running() || finishing_) return;
  finishing_ = true;
  // During the intro, the intro plays out and the loop is then skipped by the check at the top of
  // Advance.
  if (phase_ == tPhase::Loop) {
    phase_ = tPhase::Outro;
    index_ = 0;
  }
  finishTimer_->start();
}

void TRadAnimator::Stop() {
  if (Running()) End();
}

void TRadAnimator::End() {
  finishTimer_->stop();
  const int kind = kind_;
  kind_ = 0;
  finishing_ = false;
  // A stopped switch still reports the full slide.
  if (kind == 1 || kind == 2) emit slid(kind, 1.0);
  emit finished(kind);
  emit runningChanged(false);
}

void TRadAnimator::Play(int kind) {
  tBusyScope busy(busy_);
  Start(kind);
  Finish();
  // If Start ended at once because there were no frames, finished was already emitted, and the
  // event loop would never quit.
  if (!Running()) return;
  QEventLoop loop;
  connect(this, &TRadAnimator::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

void TRadAnimator::Pump() {
  tBusyScope busy(busy_);
  QCoreApplication::processEvents();
}

}  // namespace qb::ui
