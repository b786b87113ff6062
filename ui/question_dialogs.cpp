/*
 * Builds the two modal question dialogs the host asks through. Each dialog shows a skin picture,
 * or the style's standard icon, beside word-wrapped plain-text labels above a row of buttons. Each
 * button stores its answer in answer_ and closes the dialog. Ask resets answer_ to Cancel, runs
 * exec() and returns what was stored, so closing by Escape or the close box yields Cancel. The
 * connect dialog also runs a timer that counts remainingMs_ down and answers Ok by itself at zero.
 */
#include "ui/question_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/desktop_texts.h"
#include "ui/palette.h"
#include "ui/skin.h"

namespace qb::ui {
namespace {

// This is the longest tick of the countdown; SetAutoOkTime shortens it for shorter times.
constexpr int kTickMs = 250;

// Sprite gives a null pixmap while the skin is not loaded, and then the style's icon is used.
// parent must not be null because its style is read.
QLabel* PictureLabel(tSprite sprite, QStyle::StandardPixmap fallback, QWidget* parent) {
  auto* label = new QLabel(parent);
  QPixmap picture = tSkin::Sprite(sprite);
  if (picture.isNull()) picture = parent->style()->standardPixmap(fallback);
  label->setPixmap(picture);
  label->setAlignment(Qt::AlignTop);
  return label;
}

QLabel* TextLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // With plain text, texts from the core are shown literally and not read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  label->setMinimumWidth(320);
  return label;
}

}  // namespace

TDlgAskForConnect::TDlgAskForConnect(const QString& caption, const QString& text1,
                                     const QString& text2, QWidget* parent)
    : QDialog(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("TDlgAskForConnect"));
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(TextLabel(text1, this));
  texts->addWidget(TextLabel(text2, this));
  countdown_ = new QLabel(this);
  // Only the countdown line is muted; both message texts keep the normal ink.
  QPalette muted = countdown_->palette();
  muted.setColor(QPalette::WindowText, kMutedInk);
  countdown_->setPalette(muted);
  texts->addWidget(countdown_);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(PictureLabel(tSprite::DialogQuestion, QStyle::SP_MessageBoxQuestion, this));
  top->addLayout(texts, 1);
  ok_ = new QPushButton(DesktopText(kDtOk), this);
  cancel_ = new QPushButton(DesktopText(kDtCancel), this);
  never_ = new QPushButton(DesktopText(kDtNeverAsk), this);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(never_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);
  layout->addLayout(top);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] {
    answer_ = tOnlineAnswer::Ok;
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    answer_ = tOnlineAnswer::Cancel;
    reject();
  });
  connect(never_, &QPushButton::clicked, this, [this] {
    // "Never ask" closes through reject just like Cancel, so only answer_ tells the two apart.
    answer_ = tOnlineAnswer::NeverAsk;
    reject();
  });
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &TDlgAskForConnect::Tick);
  // This sets the default time and the first countdown text; a later call, such as the host's,
  // replaces both.
  SetAutoOkTime(kAutoOkMs);
}

void TDlgAskForConnect::SetAutoOkTime(int ms) {
  remainingMs_ = ms;
  // Seconds are rounded up: 20000 ms shows 20, 1500 ms shows 2, 1 ms shows 1.
  countdown_->setText(DesktopText(kDtAutoOk).arg((remainingMs_ + 999) / 1000));
  // The interval is at most one tick and at least 1 ms. A 100 ms time ticks once after 100 ms and
  // answers; a time of 0 or less gets interval 1, and its first tick answers Ok.
  timer_->setInterval(std::min(kTickMs, std::max(1, ms)));
}

void TDlgAskForConnect::Tick() {
  // Each tick takes off a whole interval, so the default 20000 ms with 250 ms ticks answers on the
  // 80th tick.
  remainingMs_ -= timer_->interval();
  if (remainingMs_ <= 0) {
    // The timer stops before accept, so no further tick can answer again while exec returns.
    timer_->stop();
    answer_ = tOnlineAnswer::Ok;
    accept();
    return;
  }
  countdown_->setText(DesktopText(kDtAutoOk).arg((remainingMs_ + 999) / 1000));
}

tOnlineAnswer TDlgAskForConnect::Ask() {
  // The reset keeps an earlier showing's answer from coming back.
  answer_ = tOnlineAnswer::Cancel;
  // The countdown runs only while exec shows the dialog; stopping it afterwards keeps ticks from
  // arriving after the answer.
  timer_->start();
  exec();
  timer_->stop();
  return answer_;
}

TDlgAskForOverwrite::TDlgAskForOverwrite(const QString& caption, const QString& target,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TDlgAskForOverwrite"));
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(PictureLabel(tSprite::DialogWarning, QStyle::SP_MessageBoxWarning, this));
  top->addWidget(TextLabel(DesktopText(kDtOverwriteText).arg(target), this), 1);
  yes_ = new QPushButton(DesktopText(kDtOverwriteYes), this);
  all_ = new QPushButton(DesktopText(kDtOverwriteAll), this);
  no_ = new QPushButton(DesktopText(kDtOverwriteNo), this);
  cancel_ = new QPushButton(DesktopText(kDtCancel), this);
  yes_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {yes_, all_, no_, cancel_})
    buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // Unlike in the connect dialog, every answer, Cancel included, closes through accept; callers
  // only read the returned value.
  const auto answerWith = [this](tOverwriteAnswer answer) {
    return [this, answer] {
      answer_ = answer;
      accept();
    };
  };
  connect(yes_, &QPushButton::clicked, this, answerWith(tOverwriteAnswer::Yes));
  connect(all_, &QPushButton::clicked, this, answerWith(tOverwriteAnswer::All));
  connect(no_, &QPushButton::clicked, this, answerWith(tOverwriteAnswer::No));
  connect(cancel_, &QPushButton::clicked, this, answerWith(tOverwriteAnswer::Cancel));
}

tOverwriteAnswer TDlgAskForOverwrite::Ask() {
  // Escape or the close box leave this Cancel, because no button handler runs.
  answer_ = tOverwriteAnswer::Cancel;
  exec();
  return answer_;
}

}  // namespace qb::ui
