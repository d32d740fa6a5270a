/*
 * Drives a small number entry box with synthetic keys, clicks, pastes and focus changes, then
 * checks its text, its value and how often it beeped. QTest runs init and cleanup around each test
 * function and data row, so a row starts with a new window holding the box and a button to take
 * the focus. The parsing table calls ReadInteger directly; the other tests go through the widget,
 * whose range here is 1 to 100 and which starts at 9.
 */
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <limits>

#include "app/spin_edit.h"

using mirelund::SpinEdit;

namespace {

// CountBeep is a plain function with no access to the test object, so the count lives out here and
// init sets it back to 0.
int beeps = 0;
void CountBeep() { ++beeps; }

// Where the box's up or down arrow button is, in its own coordinates.
QPoint ArrowButton(SpinEdit* box, bool up) {
  // The option is filled in by hand for a framed box with both arrows enabled; asking the style
  // avoids fixed pixel positions that fit one style only.
  QStyleOptionSpinBox option;
  option.initFrom(box);
  option.rect = box->rect();
  option.subControls = QStyle::SC_All;
  option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = true;
  return box->style()
      ->subControlRect(QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, box)
      .center();
}

}  // namespace

class SpinEditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { mirelund::SetBeepFunction(&CountBeep); }

  // The key and focus checks need an active window, so the wait comes before them. The count is
  // cleared last, so a beep during setup is not charged to a test.
  void init() {
    window_ = new QWidget;
    window_->resize(200, 120);
    box_ = new SpinEdit(1, 100, 9, window_);
    box_->setGeometry(24, 67, 50, 22);
    other_ = new QPushButton("other", window_);
    other_->setGeometry(80, 67, 75, 25);
    window_->show();
    window_->activateWindow();  // no window manager activates it under a bare X server
    QVERIFY(QTest::qWaitForWindowActive(window_));
    beeps = 0;
  }

  // Deleting the window deletes its two children too. The default locale is process-wide, so
  // without the reset a German row would affect the rows after it.
  void cleanup() {
    delete window_;
    QLocale::setDefault(QLocale::c());
  }

  // The fallback passed is 1, so it also marks refused text. Leading spaces, one sign and leading
  // zeros are accepted; a tab, a trailing space or a space after the sign is not.
  void readsWholeSigned32BitDecimals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("leading blanks") << "   42" << 42;
    QTest::newRow("trailing blank") << "42 " << 1;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-3" << -3;
    QTest::newRow("blank after sign") << "- 3" << 1;
    QTest::newRow("two signs") << "+-3" << 1;
    QTest::newRow("sign alone") << "-" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("blanks only") << "  " << 1;
    QTest::newRow("leading tab") << "\t5" << 1;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal point") << "1.5" << 1;
    QTest::newRow("decimal comma") << "1,5" << 1;
    QTest::newRow("hexadecimal") << "0x10" << 1;
    QTest::newRow("letters") << "abc" << 1;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0663") << 1;
    // Both limits must be read exactly, and one past either gives the fallback. The 20-digit row
    // is too large even for 64 bits.
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<int>::max();
    QTest::newRow("above largest") << "2147483648" << 1;
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("below smallest") << "-2147483649" << 1;
    QTest::newRow("many digits") << "99999999999999999999" << 1;
  }
  void readsWholeSigned32BitDecimals() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(mirelund::ReadInteger(text, 1), expected);
  }

  // What the box reads and shows after its text was typed or pasted and one action followed.
  void entryThenAction_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beepCount");

    QTest::newRow("digits typed") << "42" << false << "none" << 42 << "42" << 0;
    // Typing does not clamp, but leaving does: 250 becomes 100 and 0 becomes 1. Text already in
    // range stays as typed, as 050 does, and unreadable text stays too while its value counts as
    // 1.
    QTest::newRow("0 typed, kept while focused") << "0" << false << "none" << 0 << "0" << 0;
    QTest::newRow("0 leaves as 1") << "0" << false << "leave" << 1 << "1" << 0;
    QTest::newRow("250 leaves as 100") << "250" << false << "leave" << 100 << "100" << 0;
    QTest::newRow("-3 leaves as 1") << "-3" << false << "leave" << 1 << "1" << 0;
    QTest::newRow("in range leaves as typed") << "050" << false << "leave" << 50 << "050" << 0;
    QTest::newRow("signs typed") << "+-" << false << "none" << 1 << "+-" << 0;
    QTest::newRow("letters refused") << "abc" << false << "none" << 1 << "" << 3;
    QTest::newRow("letter among digits") << "1a2" << false << "none" << 12 << "12" << 1;
    QTest::newRow("blank refused") << "1 2" << false << "none" << 12 << "12" << 1;
    QTest::newRow("Enter refused") << "7" << false << "enter" << 7 << "7" << 1;
    QTest::newRow("emptied") << "" << false << "leave" << 1 << "" << 0;
    // Pasting is not filtered like typing: the letters arrive without a beep, though as keys they
    // would be refused.
    QTest::newRow("garbage pasted") << "x y" << true << "none" << 1 << "x y" << 0;
    QTest::newRow("garbage pasted, left") << "x y" << true << "leave" << 1 << "x y" << 0;
    QTest::newRow("number pasted") << "250" << true << "leave" << 100 << "100" << 0;
    QTest::newRow("window deactivated") << "250" << false << "deactivate" << 250 << "250" << 0;
    QTest::newRow("up at 100") << "100" << false << "up" << 100 << "100" << 0;
    QTest::newRow("down at 1") << "1" << false << "down" << 1 << "1" << 0;
    QTest::newRow("up") << "9" << false << "up" << 10 << "10" << 0;
    QTest::newRow("down") << "9" << false << "down" << 8 << "8" << 0;
    // A step starts from the value read and is then clamped. Garbage reads as 1, so up gives 2,
    // and down gives 0, which becomes 1. From 250, down gives 249, which becomes 100.
    QTest::newRow("up from garbage") << "x" << true << "up" << 2 << "2" << 0;
    QTest::newRow("down from garbage") << "x" << true << "down" << 1 << "1" << 0;
    QTest::newRow("down from 250") << "250" << false << "down" << 100 << "100" << 0;
    QTest::newRow("up from 0") << "0" << false << "up" << 1 << "1" << 0;
    QTest::newRow("up from -3") << "-3" << false << "up" << 1 << "1" << 0;
    // A step past an int limit must not wrap round: a wrapped 2147483647 + 1 would be negative and
    // end at 1, not 100.
    QTest::newRow("up from largest") << "2147483647" << false << "up" << 100 << "100" << 0;
    QTest::newRow("down from smallest") << "-2147483648" << false << "down" << 1 << "1" << 0;
    QTest::newRow("up button") << "9" << false << "up button" << 10 << "10" << 0;
    QTest::newRow("down button") << "9" << false << "down button" << 8 << "8" << 0;
    QTest::newRow("up button at 100") << "100" << false << "up button" << 100 << "100" << 0;
    QTest::newRow("down button from garbage") << "x" << true << "down button" << 1 << "1" << 0;
  }
  void entryThenAction() {
    QFETCH(QString, entry);
    QFETCH(bool, paste);
    QFETCH(QString, action);
    QFETCH(int, value);
    QFETCH(QString, shown);
    QFETCH(int, beepCount);

    // The click lands near the left edge, away from the arrows, so it gives the focus without
    // stepping. The starting 9 is then erased.
    QTest::mouseClick(box_, Qt::LeftButton, {}, QPoint(8, box_->height() / 2));
    QVERIFY(box_->hasFocus());
    box_->selectAll();
    QTest::keyClick(box_, Qt::Key_Backspace);
    QCOMPARE(box_->text(), QString());
    if (paste) {
      QGuiApplication::clipboard()->setText(entry);
      QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(box_, entry);
    }

    if (action == "leave") {
      other_->setFocus(Qt::TabFocusReason);
      QVERIFY(!box_->hasFocus());
    } else if (action == "deactivate") {
      // Sent by hand with the reason Qt uses when the whole window loses activation. Unlike
      // leaving for another control, this must not clamp.
      QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
      QApplication::sendEvent(box_, &out);
    } else if (action == "enter") {
      QTest::keyClick(box_, Qt::Key_Return);
    } else if (action == "up") {
      QTest::keyClick(box_, Qt::Key_Up);
    } else if (action == "down") {
      QTest::keyClick(box_, Qt::Key_Down);
    } else if (action == "up button" || action == "down button") {
      QTest::mouseClick(box_, Qt::LeftButton, {}, ArrowButton(box_, action == "up button"));
    } else {
      QCOMPARE(action, QString("none"));
    }

    QCOMPARE(box_->text(), shown);
    QCOMPARE(box_->Value(), value);
    QCOMPARE(beeps, beepCount);
  }

  void acceptsTheLocalesDecimalSeparatorOnly_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beepCount");
    QTest::newRow("point in English") << QLocale(QLocale::English) << "1.5" << "1.5" << 1 << 0;
    QTest::newRow("comma in English") << QLocale(QLocale::English) << "1,5" << "15" << 15 << 1;
    QTest::newRow("comma in German") << QLocale(QLocale::German) << "1,5" << "1,5" << 1 << 0;
    QTest::newRow("point in German") << QLocale(QLocale::German) << "1.5" << "15" << 15 << 1;
  }
  void acceptsTheLocalesDecimalSeparatorOnly() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);
    QFETCH(int, beepCount);
    // The box already exists when the locale changes, so these rows pass only if the separator is
    // looked up after construction.
    QLocale::setDefault(locale);
    box_->setFocus(Qt::TabFocusReason);
    box_->selectAll();
    QTest::keyClicks(box_, typed);
    QCOMPARE(box_->text(), shown);
    QCOMPARE(beeps, beepCount);
    QCOMPARE(box_->Value(), value);
  }

  // Backspace turns 123 into 12, then Home and Delete leave 2. Escape and the Ctrl chords arrive
  // as key presses too and must not beep.
  void editingKeysAreNotRefused() {
    box_->setFocus(Qt::TabFocusReason);
    box_->selectAll();
    QTest::keyClicks(box_, "123");
    QTest::keyClick(box_, Qt::Key_Backspace);
    QTest::keyClick(box_, Qt::Key_Home);
    QTest::keyClick(box_, Qt::Key_Delete);
    QTest::keyClick(box_, Qt::Key_Escape);
    QTest::keyClick(box_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(box_->text(), QString("2"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("2"));
    QCOMPARE(beeps, 0);
  }

  void arrowButtonTakesTheFocus() {
    other_->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(box_, Qt::LeftButton, {}, ArrowButton(box_, true));
    QVERIFY(box_->hasFocus());
    QCOMPARE(box_->text(), QString("10"));
  }

  // One press alone gives 10, so reaching 12 takes repeats. The macro keeps events running while
  // it waits, and the pause after the release shows that the repeating has stopped.
  void holdingAnArrowButtonRepeats() {
    const QPoint up = ArrowButton(box_, true);
    QTest::mousePress(box_, Qt::LeftButton, {}, up);
    QTRY_VERIFY_WITH_TIMEOUT(box_->Value() >= 12, 5000);
    QTest::mouseRelease(box_, Qt::LeftButton, {}, up);
    const int released = box_->Value();
    QTest::qWait(300);
    QCOMPARE(box_->Value(), released);
  }

  void holdingAnArrowKeyRepeats() {
    box_->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) {
      QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), /*autorep=*/i > 0);
      QApplication::sendEvent(box_, &repeat);
    }
    QCOMPARE(box_->text(), QString("14"));
  }

 private:
  QWidget* window_ = nullptr;
  SpinEdit* box_ = nullptr;
  QPushButton* other_ = nullptr;
};

// Supplies a main with a QApplication. The class is declared in a source file, so moc's output is
// included after it.
QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
