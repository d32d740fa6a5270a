#ifndef MIRELUND_APP_SPIN_EDIT_H_
#define MIRELUND_APP_SPIN_EDIT_H_

#include <QAbstractSpinBox>
#include <QString>

namespace mirelund {

// Sets the sound of a refused character (nullptr: the system's beep); returns the one before.
using BeepFunction = void (*)();
BeepFunction SetBeepFunction(BeepFunction beep);

// text as a whole signed 32-bit decimal (leading blanks, one sign), or fallback if it is not one.
int ReadInteger(const QString& text, int fallback);

// A numeric spin box that keeps any text: it writes a number back only when stepped, or when the
// focus leaves it holding a number outside its range. Enter, and any typed character but digits,
// signs, the locale's decimal separator and control characters, is refused with a beep.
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

  // Every text is acceptable and none is fixed up.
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
