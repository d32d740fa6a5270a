/*
 * Runs a spin box as a text field that may hold anything while it is edited, and applies the count
 * rules at set moments: when a character is typed, on a step and when the focus leaves. No number
 * is stored apart from the text: Value() parses it on each call, and SetValue and stepBy write it
 * back through the line edit. Refused keys sound through one beep function shared by all boxes.
 */
#include "app/qt/spin_edit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QWheelEvent>
#include <optional>

#include "app/count_box.h"
#include "app/qt/single_line_edit.h"
#include "engine/player_count.h"

namespace mirelund {

namespace {

void SystemBeep() { QApplication::beep(); }

// Beep() calls this without a check, so it must never be null; SetBeepFunction keeps that rule.
BeepFunction current_beep = &SystemBeep;

char16_t DecimalSeparator() {
  const QString separator = QLocale().decimalPoint();
  // A separator that is not exactly one UTF-16 unit gives NUL instead of a part of it.
  return separator.size() == 1 ? separator.front().unicode() : u'\0';
}

}  // namespace

// Null brings the system beep back. The returned function lets a caller restore the earlier one.
BeepFunction SetBeepFunction(BeepFunction beep) {
  const BeepFunction previous = current_beep;
  current_beep = beep != nullptr ? beep : &SystemBeep;
  return previous;
}

void Beep() { current_beep(); }

SpinEdit::SpinEdit(int value, QWidget* parent) : QAbstractSpinBox(parent) {
  // contextMenuEvent casts lineEdit() to SingleLineEdit without a check, so no other editor class
  // may be set.
  setLineEdit(new SingleLineEdit(QString(), this));
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  setAccelerated(false);
  // The wheel neither steps the box nor takes the focus.
  setFocusPolicy(Qt::StrongFocus);
  // Characters arrive as key presses only, so that every typed one passes the same check.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
  SetValue(value);
}

int SpinEdit::Value() const { return CountValue(text().toStdU16String()); }

void SpinEdit::SetValue(int value) { lineEdit()->setText(QString::fromStdU16String(CountText(value))); }

int SpinEdit::Minimum() { return kMinPlayerCount; }

int SpinEdit::Maximum() { return kMaxPlayerCount; }

void SpinEdit::stepBy(int steps) {
  lineEdit()->setText(QString::fromStdU16String(SteppedText(text().toStdU16String(), steps)));
}

// Any other answer would let the base class refuse an edit or rewrite the text when editing ends.
QValidator::State SpinEdit::validate(QString& /*input*/, int& /*pos*/) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString& /*input*/) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  // Both directions stay enabled at the ends of the range, where stepBy clamps.
  return QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
      // Accepting the event keeps Return from reaching a dialog's default button.
      Beep();
      event->accept();
      return;
    case Qt::Key_Up:
      // Modifiers are not looked at, so Ctrl+Up also steps by one.
      stepBy(1);
      event->accept();
      return;
    case Qt::Key_Down:
      stepBy(-1);
      event->accept();
      return;
    case Qt::Key_PageUp:
    // Swallowed, because the base class would step by ten.
    case Qt::Key_PageDown:
      event->accept();
      return;
    case Qt::Key_Delete:
      // An editing key, whatever text the platform reports for it ("\x7f" on X11).
      QAbstractSpinBox::keyPressEvent(event);
      return;
    default:
      break;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // A chord with Ctrl types a control character, whatever text the platform reports for it.
  const bool control_chord = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  // Ctrl with Alt still counts as typing, because AltGr arrives as that pair on Windows.
  if (!control_chord) {
    const char16_t separator = DecimalSeparator();
    // One refused character drops the whole event. A key without text, such as Left, skips the
    // loop and reaches the base class.
    for (const QChar c : event->text()) {
      if (!IsAcceptedCharacter(c.unicode(), separator)) {
        Beep();
        event->accept();
        return;
      }
    }
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusOutEvent(event);
  FocusLoss loss = FocusLoss::kToControl;
  // Other reasons, such as Tab or a click elsewhere, stay kToControl. When TextOnLeaving returns
  // no value the text is left as it is.
  if (event->reason() == Qt::ActiveWindowFocusReason) loss = FocusLoss::kWindowLeft;
  if (event->reason() == Qt::PopupFocusReason) loss = FocusLoss::kPopupMenu;
  if (const std::optional<std::u16string> set = TextOnLeaving(text().toStdU16String(), loss)) {
    lineEdit()->setText(QString::fromStdU16String(*set));
  }
}

// An ignored wheel event goes on to the parent, so a scroll area around the box still scrolls.
void SpinEdit::wheelEvent(QWheelEvent* event) { event->ignore(); }

void SpinEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The text field's own menu, without the spin box's step items.
  QPointer<QMenu> menu = static_cast<SingleLineEdit*>(lineEdit())->ContextMenu();
  if (menu.isNull()) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

}  // namespace mirelund
