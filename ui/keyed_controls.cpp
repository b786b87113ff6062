/*
 * Fills captions, hints and radio items from the text table through their keys. Each Set...Ids
 * setter stores a key and calls Translate at once. Translate asks the subclass for its designed
 * text and hands back the table text through Apply... TranslateWindow walks a window's object tree
 * and calls Translate on each keyed control it finds.
 */
#include "ui/keyed_controls.h"

#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace qb::ui {

QString KeyedText(const tTextIndex& key, const QString& designed) {
  return key.Loaded() ? UnitText(key.dirId, key.textId) : designed;
}

void tCaptionKeys::SetCaptionIds(int dirId, int textId) {
  caption_ = {dirId, textId};
  Translate();
}

void tCaptionKeys::SetHintIds(int dirId, int textId) {
  hint_ = {dirId, textId};
  Translate();
}

void tCaptionKeys::Translate() {
  // Only loaded keys are applied; a property without a key keeps whatever text it has now.
  if (caption_.Loaded()) ApplyCaption(KeyedText(caption_, DesignedCaption()));
  if (hint_.Loaded()) ApplyHint(KeyedText(hint_, DesignedHint()));
}

void TTDBLabel::ApplyCaption(const QString& text) {
  // The text is kept before upper-casing, so turning the flag off later shows it in its own case
  // again.
  designed_ = text;
  designedTaken_ = true;
  setText(uppercase_ ? text.toUpper() : text);
}

void TTDBLabel::SetCaptionUppercase(bool flag) {
  // When no caption has been applied yet, the label's current text becomes the designed caption,
  // so toggling upper case on a label without a key still keeps its given text.
  if (!designedTaken_) {
    designed_ = text();
    designedTaken_ = true;
  }
  uppercase_ = flag;
  ApplyCaption(KeyedText(CaptionIds(), designed_));
}

TTDBRadioGroup::TTDBRadioGroup(QWidget* parent) : QGroupBox(parent) {
  new QVBoxLayout(this);
}

void TTDBRadioGroup::SetItemsIds(int dirId, int textId) {
  items_ = {dirId, textId};
  Translate();
}

void TTDBRadioGroup::SetItems(const QString& lines) {
  // The checked index is read before the old buttons are deleted, so it can be restored: checked 2
  // with a new text of two lines leaves none checked. QString::split keeps empty parts, so an
  // empty text yields one button with an empty caption.
  const int checked = ItemIndex();
  qDeleteAll(buttons_);
  buttons_.clear();
  const QStringList items = lines.split(QLatin1Char('\n'));
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    layout()->addWidget(button);
    // Each lambda holds its own index; Qt also emits toggled(false) for the button being
    // unchecked, and that call is ignored.
    connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) emit itemIndexChanged(i);
    });
    buttons_.push_back(button);
  }
  if (checked >= 0 && checked < buttons_.size()) buttons_[checked]->setChecked(true);
}

QStringList TTDBRadioGroup::Items() const {
  QStringList items;
  for (const QRadioButton* button : buttons_)
    items.push_back(button->text());
  return items;
}

int TTDBRadioGroup::ItemIndex() const {
  for (int i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return i;
  return -1;
}

void TTDBRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < buttons_.size()) buttons_[index]->setChecked(true);
}

void TTDBRadioGroup::Translate() {
  // Caption and hint first, then the items, which rebuilds every button from the table text.
  tCaptionKeys::Translate();
  if (items_.Loaded()) SetItems(UnitText(items_.dirId, items_.textId));
}

namespace {

int TranslateTree(QObject* object) {
  int count = 0;
  const QObjectList children = object->children();  // a control may change its own children
  for (QObject* child : children) {
    // The dynamic_cast finds controls through their tKeyedControl base, and the recursion still
    // enters a keyed control's own children, so nested keyed controls are counted too.
    if (auto* keyed = dynamic_cast<tKeyedControl*>(child)) {
      keyed->Translate();
      ++count;
    }
    count += TranslateTree(child);
  }
  return count;
}

}  // namespace

int TranslateWindow(QObject* window) {
  // A null window translates nothing and returns 0.
  return window ? TranslateTree(window) : 0;
}

}  // namespace qb::ui
