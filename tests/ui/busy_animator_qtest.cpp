// The busy animation: one frame per 33 ms at most, intro, loop and outro, the finish that
// plays the rest by itself, the mode buttons' slide, the whole play of a mode switch and
// the busy flag while events run.

#include <QSignalSpy>
#include <QtTest>

#include "ui/busy_animator.h"

using namespace qb::ui;

namespace {

// Frames that tell their phase and number by their width: intro 10.., loop 20.., outro 30...
tKnobAnimation MakeFrames(int intro, int loop, int outro) {
  tKnobAnimation frames;
  for (int i = 0; i < intro; ++i)
    frames.intro.emplace_back(10 + i, 1);
  for (int i = 0; i < loop; ++i)
    frames.loop.emplace_back(20 + i, 1);
  for (int i = 0; i < outro; ++i)
    frames.outro.emplace_back(30 + i, 1);
  return frames;
}

}  // namespace

class BusyAnimatorTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    frames_ = MakeFrames(2, 3, 2);
    animator_ = std::make_unique<TRadAnimator>();
    animator_->SetFrameSource([this](int) -> const tKnobAnimation& { return frames_; });
    animator_->SetClock([this] { return now_; });
    now_ = 1000;
  }
  void cleanup() { animator_.reset(); }

  void AtMostOneFramePer33Ms();
  void IntroLoopsThenFinishPlaysTheOutro();
  void ModeSwitchesSlideTheButtons();
  void PlayRunsAWholeAnimationWithTheBusyFlag();
  void PumpSetsTheBusyFlagWhileEventsRun();
  void TheSkinHasSixKinds();

 private:
  // The widths of the frames shown while `action` runs.
  QList<int> Shown(const std::function<void()>& action) {
    QList<int> widths;
    auto connection = connect(animator_.get(), &TRadAnimator::frameShown, this,
                              [&widths](const QPixmap& p) { widths.push_back(p.width()); });
    action();
    disconnect(connection);
    return widths;
  }

  tKnobAnimation frames_;
  std::unique_ptr<TRadAnimator> animator_;
  qint64 now_ = 0;
};

void BusyAnimatorTest::AtMostOneFramePer33Ms() {
  QSignalSpy running(animator_.get(), &TRadAnimator::runningChanged);
  const QList<int> shown = Shown([this] {
    animator_->Start(3);  // shows the first frame
    for (int i = 0; i < 50; ++i)
      animator_->Step();  // no time passed: nothing more
    now_ += 32;
    animator_->Step();
    now_ += 1;
    animator_->Step();  // 33 ms after the first
    animator_->Step();
  });
  QCOMPARE(shown, (QList<int>{10, 11}));
  QCOMPARE(running.count(), 1);
  QVERIFY(running.at(0).at(0).toBool());
}

void BusyAnimatorTest::IntroLoopsThenFinishPlaysTheOutro() {
  animator_->SetFrameInterval(1);
  QSignalSpy finished(animator_.get(), &TRadAnimator::finished);
  QList<int> shown = Shown([this] {
    animator_->Start(4);
    for (int i = 0; i < 7; ++i) {
      now_ += 33;
      animator_->Step();
    }
  });
  // Intro once, then the loop over and over.
  QCOMPARE(shown, (QList<int>{10, 11, 20, 21, 22, 20, 21, 22}));
  shown = Shown([this] {
    animator_->Finish();
    QTRY_VERIFY(!animator_->Running());
  });
  // The loop is left at once; the outro plays by itself.
  QCOMPARE(shown, (QList<int>{30, 31}));
  QCOMPARE(finished.count(), 1);
  QCOMPARE(finished.at(0).at(0).toInt(), 4);
}

void BusyAnimatorTest::ModeSwitchesSlideTheButtons() {
  QSignalSpy slid(animator_.get(), &TRadAnimator::slid);
  animator_->SetFrameInterval(0);
  animator_->Start(1);
  for (int i = 0; i < 3; ++i)
    animator_->Step();
  animator_->Finish();
  QTRY_VERIFY(!animator_->Running());
  QVERIFY(slid.count() >= 4);
  double last = 0;
  for (const QList<QVariant>& signal : slid) {
    QCOMPARE(signal.at(0).toInt(), 1);
    QVERIFY(signal.at(1).toDouble() >= last);
    last = signal.at(1).toDouble();
  }
  QCOMPARE(last, 1.0);
  // A backup does not slide them.
  slid.clear();
  animator_->Start(3);
  animator_->Finish();
  QTRY_VERIFY(!animator_->Running());
  QCOMPARE(slid.count(), 0);
}

void BusyAnimatorTest::PlayRunsAWholeAnimationWithTheBusyFlag() {
  animator_->SetFrameInterval(1);
  bool busyDuring = false;
  connect(animator_.get(), &TRadAnimator::frameShown, this,
          [this, &busyDuring] { busyDuring = busyDuring || animator_->Busy(); });
  const QList<int> shown = Shown([this] { animator_->Play(2); });
  // Intro and outro, without the loop; over when Play returns.
  QCOMPARE(shown, (QList<int>{10, 11, 30, 31}));
  QVERIFY(!animator_->Running());
  QVERIFY(busyDuring);
  QVERIFY(!animator_->Busy());
}

void BusyAnimatorTest::PumpSetsTheBusyFlagWhileEventsRun() {
  bool busyInEvent = false;
  QTimer::singleShot(0, this, [this, &busyInEvent] { busyInEvent = animator_->Busy(); });
  QVERIFY(!animator_->Busy());
  animator_->Pump();
  QVERIFY(busyInEvent);
  QVERIFY(!animator_->Busy());
}

void BusyAnimatorTest::TheSkinHasSixKinds() {
  std::string error;
  QVERIFY2(tSkin::LoadFrom({QUILLBANK_SKIN_DIR}, error), error.c_str());
  for (int kind = 1; kind <= 6; ++kind) {
    const tKnobAnimation& frames = tSkin::Knob(kind);
    QVERIFY(!frames.loop.empty());
    QCOMPARE(frames.loop.front().deviceIndependentSize().toSize(), QSize(70, 70));
  }
  TRadAnimator real;
  real.SetFrameInterval(0);
  int shown = 0;
  connect(&real, &TRadAnimator::frameShown, this, [&shown] { ++shown; });
  real.Play(1);
  QCOMPARE(static_cast<size_t>(shown), tSkin::Knob(1).intro.size() + tSkin::Knob(1).outro.size());
}

QTEST_MAIN(BusyAnimatorTest)
#include "busy_animator_qtest.moc"
