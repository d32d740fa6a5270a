#ifndef MIRELUND_APP_SPIN_EDIT_H_
#define MIRELUND_APP_SPIN_EDIT_H_

#include <QAbstractSpinBox>
#include <QString>

namespace mirelund {

// The sound made when a typed character is refused; returns the one it replaces.
// The default plays the system's beep.
using BeepFunction = void (*)();
BeepFunction SetBeepFunction(BeepFunction beep);

// The number a count text reads as: a whole signed 32-bit decimal with leading blanks and one
// sign allowed; any other text (empty, trailing blank, stray character, out of range) reads as
// fallback. Reading never changes the text.
int ReadInteger(const QString& text, int fallback);

// A numeric spin box that, unlike QSpinBox, never validates or reverts its text: it holds any
// text, reads it when asked, and writes a number back only when stepped or when the focus
// leaves it with a value outside its range.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  SpinEdit(int minimum, int maximum, int value, QWidget* parent = nullptr);

  // The text read as a number; the minimum when it does not read as one. Not clamped.
  int Value() const;

  // value clamped to the range, written as the text in plain decimal.
  void SetValue(int value);

  // value limited to minimum..maximum.
  int Clamp(int value) const;

  // Sets the value read plus steps, clamped: never leaves the range.
  void stepBy(int steps) override;

  // Every text is acceptable; nothing is fixed up.
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool IsAcceptedCharacter(QChar c) const;

  int minimum_;
  int maximum_;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_SPIN_EDIT_H_
