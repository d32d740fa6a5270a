/*
 * The number lives only as the text of the line edit: it is parsed on each read, and stepping and
 * focus loss read it, clamp it and write it back through SetValue. Typed characters are filtered
 * before the base class sees them, but pasted text is not, so parsing has to cope with any string.
 * The beep for refused keys is one function pointer shared by all the boxes.
 */
#include "app/spin_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mirelund {

namespace {

void SystemBeep() { QApplication::beep(); }

BeepFunction current_beep = &SystemBeep;

void Beep() { current_beep(); }

}  // namespace

BeepFunction SetBeepFunction(BeepFunction beep) {
  const BeepFunction previous = current_beep;
  // A null pointer is never stored, so Beep can call without a check.
  current_beep = beep != nullptr ? beep : &SystemBeep;
  return previous;
}

int ReadInteger(const QString& text, int fallback) {
  qsizetype i = 0;
  const qsizetype size = text.size();
  while (i < size && text[i] == u' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Empty text, blanks alone and a lone sign all end here.
  if (i == size) return fallback;
  // Kept in 64 bits because the negative limit, 2147483648, does not fit an int.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                      : std::numeric_limits<int>::max();
  std::int64_t magnitude = 0;
  for (; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return fallback;
    magnitude = magnitude * 10 + (c - u'0');
    // Checking after every digit keeps magnitude small enough that a very long run of digits
    // cannot overflow it.
    if (magnitude > limit) return fallback;
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  setAccelerated(false);
  // Characters arrive as key presses only, so that every typed one passes the same check.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
  SetValue(value);
}

int SpinEdit::Value() const { return ReadInteger(text(), minimum_); }

int SpinEdit::Clamp(int value) const { return std::clamp(value, minimum_, maximum_); }

void SpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(Clamp(value))); }

void SpinEdit::stepBy(int steps) {
  // Widened before adding: 2147483647 stepped up would overflow an int, but here becomes
  // 2147483648 and is clamped to the maximum.
  const std::int64_t wanted = static_cast<std::int64_t>(Value()) + steps;
  SetValue(static_cast<int>(std::clamp<std::int64_t>(wanted, minimum_, maximum_)));
}

QValidator::State SpinEdit::validate(QString& /*input*/, int& /*pos*/) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString& /*input*/) const {}

// Both directions stay enabled even at a limit, since the text may lie outside the range: with
// 1..100, stepping 250 down gives 100.
QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  return QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
}

bool SpinEdit::IsAcceptedCharacter(QChar c) const {
  const char16_t code = c.unicode();
  if (code >= u'0' && code <= u'9') return true;
  if (code == u'+' || code == u'-') return true;
  const QString separator = QLocale().decimalPoint();
  if (!separator.isEmpty() && c == separator.front()) return true;
  // DEL is what the Delete key types on some systems; it edits like any other key.
  if (code == 0x7f) return true;
  return code < 32 && code != u'\r';
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
      Beep();
      event->accept();
      return;
    case Qt::Key_Up:
      stepBy(1);
      event->accept();
      return;
    case Qt::Key_Down:
      stepBy(-1);
      event->accept();
      return;
    default:
      break;
  }
  // Ctrl together with Alt is still checked, as AltGr can be reported that way and types ordinary
  // characters.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // A chord with Ctrl types a control character, whatever text the platform reports for it.
  const bool control_chord = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  if (!control_chord) {
    const QString typed = event->text();
    for (const QChar c : typed) {
      // One refused character drops the whole key event, including any accepted ones before it.
      if (!IsAcceptedCharacter(c)) {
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
  // Switching to another window or opening a menu keeps the focus where it was.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  const int value = Value();
  // Text is rewritten only when its number is out of range, so 050 keeps its zero, and unreadable
  // text, which reads as the minimum, stays as it is.
  if (Clamp(value) != value) SetValue(value);
}

}  // namespace mirelund
