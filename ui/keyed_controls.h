#pragma once
// Controls that fill their texts from the text table. Each carries text keys (a unit and a
// text number, -1 each by default); a key whose two numbers are 0 or greater fills its
// property with LoadUnitText(unit, number) when it is set and whenever the window is
// translated, otherwise the property keeps the text it was given.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace qb::ui {

// A text key: unit ("DirID") and text number ("TextID").
struct tTextIndex {
  int dirId = -1;
  int textId = -1;
  bool Loaded() const { return dirId >= 0 && textId >= 0; }
  friend bool operator==(const tTextIndex&, const tTextIndex&) = default;
};

// What every keyed control can do: fill its keyed properties anew.
class tKeyedControl {
 public:
  virtual ~tKeyedControl() = default;
  virtual void Translate() = 0;
};

// A key's text, or `designed` when the key is not set.
QString KeyedText(const tTextIndex& key, const QString& designed);

// Caption and hint keys shared by the controls. `apply` puts a caption and a hint into the
// control.
class tCaptionKeys : public tKeyedControl {
 public:
  void SetCaptionIds(int dirId, int textId);
  void SetHintIds(int dirId, int textId);
  tTextIndex CaptionIds() const { return caption_; }
  tTextIndex HintIds() const { return hint_; }
  void Translate() override;

 protected:
  virtual QString DesignedCaption() const = 0;
  virtual QString DesignedHint() const = 0;
  virtual void ApplyCaption(const QString& text) = 0;
  virtual void ApplyHint(const QString& text) = 0;

 private:
  tTextIndex caption_;
  tTextIndex hint_;
};

class TTDBLabel : public QLabel, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  // Shows the caption upper-cased; changing the flag refills the caption at once.
  void SetCaptionUppercase(bool flag);
  bool CaptionUppercase() const { return uppercase_; }

 protected:
  QString DesignedCaption() const override { return designed_; }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override;
  void ApplyHint(const QString& text) override { setToolTip(text); }

 private:
  bool uppercase_ = false;
  QString designed_;  // the caption before upper-casing
  bool designedTaken_ = false;
};

class TTDBButton : public QPushButton, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBButton(QWidget* parent = nullptr) : QPushButton(parent) {}

 protected:
  QString DesignedCaption() const override { return text(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setText(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }
};

class TTDBCheckBox : public QCheckBox, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}

 protected:
  QString DesignedCaption() const override { return text(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setText(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }
};

class TTDBGroupBox : public QGroupBox, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}

 protected:
  QString DesignedCaption() const override { return title(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setTitle(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }
};

class TTDBRadioButton : public QRadioButton, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBRadioButton(QWidget* parent = nullptr) : QRadioButton(parent) {}

 protected:
  QString DesignedCaption() const override { return text(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setText(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }
};

// A group box of radio buttons: one button per line of the items text.
class TTDBRadioGroup : public QGroupBox, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBRadioGroup(QWidget* parent = nullptr);
  void SetItemsIds(int dirId, int textId);
  tTextIndex ItemsIds() const { return items_; }
  // Replaces the buttons by one per line of `lines` ("\n" between them); the checked
  // index stays when it still exists.
  void SetItems(const QString& lines);
  QStringList Items() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  void Translate() override;

 signals:
  void itemIndexChanged(int index);

 protected:
  QString DesignedCaption() const override { return title(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setTitle(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }

 private:
  tTextIndex items_;
  QList<QRadioButton*> buttons_;
};

// A menu item.
class TTDBMenuItem : public QAction, public tCaptionKeys {
  Q_OBJECT
 public:
  explicit TTDBMenuItem(QObject* parent = nullptr) : QAction(parent) {}

 protected:
  QString DesignedCaption() const override { return text(); }
  QString DesignedHint() const override { return toolTip(); }
  void ApplyCaption(const QString& text) override { setText(text); }
  void ApplyHint(const QString& text) override { setToolTip(text); }
};

// Refills every keyed control that `window` owns (its children and their children, in
// creation order). Returns how many controls it refilled.
int TranslateWindow(QObject* window);

}  // namespace qb::ui
