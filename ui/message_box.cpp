/*
 * Turns a style word into a QMessageBox, and the clicked button back into a modal result, with a
 * test path in front. Show first records every request, then uses a queued answer if there is one,
 * then SafeDefaultAnswer when unattended, and only then builds and runs a box. The queue, the
 * unattended flag and the record are function-local statics shared by all calls, so tests clear
 * them between cases. ButtonsOf fixes both the order of the buttons and each button's result, and
 * Build and Show both rely on it.
 */
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <deque>

#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "ui/qt_text.h"

namespace qb::ui {
namespace {

// Answers are used first in, first out, whatever the box's style: QueueAnswer(6) then
// QueueAnswer(7) answers the next two boxes Yes and then No.
std::deque<int>& Answers() {
  static std::deque<int> answers;
  return answers;
}

bool& Unattended() {
  static bool unattended = false;
  return unattended;
}

std::vector<TMessageBox::tAsked>& AskedBoxes() {
  static std::vector<TMessageBox::tAsked> asked;
  return asked;
}

struct tButton {
  QMessageBox::StandardButton button;
  int result;
};

// The buttons of a style, in their order on the box.
std::vector<tButton> ButtonsOf(unsigned style) {
  // Only the button bits count; an unknown button value falls back to a box with OK alone.
  switch (style & kMbButtonMask) {
    case kMbOkCancel:
      return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort},
              {QMessageBox::Retry, kIdRetry},
              {QMessageBox::Ignore, kIdIgnore}};
    case kMbYesNoCancel:
      return {
          {QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo:
      return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel:
      return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default:
      return {{QMessageBox::Ok, kIdOk}};
  }
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & kMbIconMask) {
    case kMbIconError:
      return QMessageBox::Critical;
    case kMbIconQuestion:
      return QMessageBox::Question;
    case kMbIconWarning:
      return QMessageBox::Warning;
    case kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// German captions of the standard buttons (the program speaks German whatever the
// desktop's language).
QString GermanCaption(QMessageBox::StandardButton button) {
  // The captions are set explicitly rather than taken from Qt's translations; a button outside
  // ButtonsOf's set would get an empty caption.
  switch (button) {
    case QMessageBox::Ok:
      return QStringLiteral("OK");
    case QMessageBox::Cancel:
      return QStringLiteral("Abbrechen");
    case QMessageBox::Abort:
      return QStringLiteral("&Abbrechen");
    case QMessageBox::Retry:
      return QStringLiteral("&Wiederholen");
    case QMessageBox::Ignore:
      return QStringLiteral("&Ignorieren");
    case QMessageBox::Yes:
      return QStringLiteral("&Ja");
    case QMessageBox::No:
      return QStringLiteral("&Nein");
    default:
      return {};
  }
}

}  // namespace

int TMessageBox::Show(QWidget* parent, const std::string& caption, const std::string& text,
                      unsigned style) {
  return Show(parent, Q(caption), Q(text), style);
}

int TMessageBox::Show(QWidget* parent, const QString& caption, const QString& text,
                      unsigned style) {
  // Recorded before anything else, so queued and unattended answers also appear in Asked().
  AskedBoxes().push_back({S(caption), S(text), style});
  if (!Answers().empty()) {
    const int answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  if (Unattended()) return SafeDefaultAnswer(style);
  const std::unique_ptr<QMessageBox> box = Build(parent, caption, text, style);
  box->exec();
  // The clicked button is mapped back through the same ButtonsOf list that Build used; if nothing
  // matches, the last button's result is returned, the same one the escape button gives.
  const auto* clicked = box->clickedButton();
  const std::vector<tButton> buttons = ButtonsOf(style);
  for (const tButton& b : buttons) {
    if (box->button(b.button) == clicked) return b.result;
  }
  return buttons.back().result;
}

std::unique_ptr<QMessageBox> TMessageBox::Build(QWidget* parent, const QString& caption,
                                                const QString& text, unsigned style) {
  const std::vector<tButton> buttons = ButtonsOf(style);
  auto box =
      std::make_unique<QMessageBox>(IconOf(style), caption, text, QMessageBox::NoButton, parent);
  // Plain text, so file names containing '<' or '&' show exactly as written.
  box->setTextFormat(Qt::PlainText);
  for (const tButton& b : buttons) {
    QPushButton* button = box->addButton(b.button);
    button->setText(GermanCaption(b.button));
  }
  // Default button 2 counts only when a second button exists: kMbYesNo with it makes No the
  // default, while a lone OK box keeps OK.
  const size_t defaultIndex = (style & kMbDefaultButton2) && buttons.size() > 1 ? 1 : 0;
  box->setDefaultButton(buttons[defaultIndex].button);
  // Every bit of kMbTopmostForeground must be present; a style with only some of them stays an
  // ordinary window.
  if ((style & kMbTopmostForeground) == kMbTopmostForeground)
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Closing the box with the window's button or Escape answers as the last button does
  // (Cancel, No, Ignore) or OK when it is the only one.
  box->setEscapeButton(buttons.back().button);
  return box;
}

void TMessageBox::QueueAnswer(int result) {
  Answers().push_back(result);
}

void TMessageBox::SetUnattended(bool unattended) {
  Unattended() = unattended;
}

void TMessageBox::ClearAnswers() {
  Answers().clear();
}

int TMessageBox::PendingAnswers() {
  return static_cast<int>(Answers().size());
}

const std::vector<TMessageBox::tAsked>& TMessageBox::Asked() {
  return AskedBoxes();
}

void TMessageBox::ClearAsked() {
  AskedBoxes().clear();
}

}  // namespace qb::ui
