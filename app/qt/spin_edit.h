#ifndef MIRELUND_APP_QT_SPIN_EDIT_H_
#define MIRELUND_APP_QT_SPIN_EDIT_H_

#include <QAbstractSpinBox>
#include <QString>

namespace mirelund {

// The count box on Qt: a spin box that keeps any text and follows the shared count box rules.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  // What assistive technology reads as the box's value, minimum, maximum and step.
  Q_PROPERTY(int value READ Value WRITE SetValue)
  Q_PROPERTY(int minimum READ Minimum CONSTANT)
  Q_PROPERTY(int maximum READ Maximum CONSTANT)
  Q_PROPERTY(int stepSize READ StepSize CONSTANT)

 public:
  explicit SpinEdit(int value, QWidget* parent = nullptr);

  // The text read as a number; the minimum when it does not read as one. Not clamped.
  int Value() const;

  // value clamped to the player range, written as the text in plain decimal.
  void SetValue(int value);

  // The player range, and the step of an arrow key or button.
  static int Minimum();
  static int Maximum();
  static int StepSize() { return 1; }

  // Sets the value read plus steps, clamped: never leaves the range.
  void stepBy(int steps) override;

  // Every text is acceptable and none is fixed up.
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_SPIN_EDIT_H_
