/*
 * Drives a SpinEdit inside an active window with simulated mouse, key, focus and wheel events,
 * then compares the text it shows, its Value() and the number of beeps with what is expected. A
 * test starts from the window that init() builds, where the box holds 9, and cleanup() destroys it
 * again. The beep counter is shared by the whole program, so init() sets it back to zero. The rows
 * for entryThenAction come from a table in the shared window cases.
 */
#include "app/qt/spin_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "app/count_box.h"
#include "app/testing/window_cases.h"

using mirelund::SpinEdit;
using mirelund::testing::CountBoxCase;
using Action = mirelund::testing::CountBoxAction;

namespace {

// File scope, because the beep hook is given a plain function, which cannot carry a pointer to the
// test object.
int beeps = 0;
void CountBeep() { ++beeps; }

// Where the box's up or down arrow button is, in its own coordinates.
QPoint ArrowButton(SpinEdit* box, bool up) {
  // The style works out the arrow rectangles from this option alone, so it has to describe the box
  // as it is drawn: framed, with both arrows present and enabled.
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

  void init() {
    // The window is the parent of both controls, so deleting it in cleanup() deletes them too.
    window_ = new QWidget;
    window_->resize(200, 120);
    box_ = new SpinEdit(9, window_);
    box_->setGeometry(24, 67, 50, 22);
    other_ = new QPushButton("other", window_);
    other_->setGeometry(80, 67, 75, 25);
    window_->show();
    window_->activateWindow();  // no window manager activates it under a bare X server
    QVERIFY(QTest::qWaitForWindowActive(window_));
    // Reset last, so that a beep made while the window was being set up is not counted against the
    // test.
    beeps = 0;
  }

  void cleanup() {
    delete window_;
    // The default locale belongs to the whole process. Without this, the German rows would leak
    // into the tests that run after them.
    QLocale::setDefault(QLocale::c());
  }

  // The shared count box rows, typed or pasted into the box and followed by one action.
  void entryThenAction_data() {
    QTest::addColumn<int>("row");
    int row = 0;
    // A row carries just its index into the table, so the case type need not be known to Qt's
    // meta-type system.
    for (const CountBoxCase& c : mirelund::testing::kCountBoxCases) QTest::newRow(c.name) << row++;
  }
  void entryThenAction() {
    QFETCH(int, row);
    const CountBoxCase& c = mirelund::testing::kCountBoxCases[row];

    // Eight pixels from the left edge is in the text part of the box, clear of the arrow buttons
    // at the right.
    QTest::mouseClick(box_, Qt::LeftButton, {}, QPoint(8, box_->height() / 2));
    QVERIFY(box_->hasFocus());
    box_->selectAll();
    // Empties the box first. Otherwise the entry would be added to the initial 9.
    QTest::keyClick(box_, Qt::Key_Backspace);
    QCOMPARE(box_->text(), QString());
    if (c.paste) {
      QGuiApplication::clipboard()->setText(c.entry);
      QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(box_, c.entry);
    }

    switch (c.action) {
      case Action::kNone:
        break;
      case Action::kLeave:
        other_->setFocus(Qt::TabFocusReason);
        QVERIFY(!box_->hasFocus());
        break;
      case Action::kDeactivate: {
        // Sent straight to the box, so that it sees a focus loss with exactly this reason while
        // the real focus stays where it is.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(box_, &out);
        break;
      }
      case Action::kPopupMenu: {
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(box_, &out);
        break;
      }
      case Action::kEnter:
        QTest::keyClick(box_, Qt::Key_Return);
        break;
      case Action::kUp:
        QTest::keyClick(box_, Qt::Key_Up);
        break;
      case Action::kDown:
        QTest::keyClick(box_, Qt::Key_Down);
        break;
      case Action::kUpButton:
      case Action::kDownButton:
        // Both button actions share this line: kUpButton asks for the up arrow, kDownButton for
        // the down arrow.
        QTest::mouseClick(box_, Qt::LeftButton, {}, ArrowButton(box_, c.action == Action::kUpButton));
        break;
      case Action::kHomeDelete: {
        QTest::keyClick(box_, Qt::Key_Home);
        // What X11 sends for the Delete key: its text is DEL.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
        QApplication::sendEvent(box_, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
        QApplication::sendEvent(box_, &release);
        break;
      }
    }

    QCOMPARE(box_->text(), QString(c.shown));
    QCOMPARE(box_->Value(), c.value);
    // Counts beeps since init(), so one made while clicking or clearing the box would show up here
    // as well.
    QCOMPARE(beeps, c.beeps);
  }

  // The arrow keys and buttons are the only ways of stepping.
  void nothingElseSteps() {
    other_->setFocus(Qt::TabFocusReason);
    // An angle delta of 120 is one notch of an ordinary wheel, enough to step a stock Qt spin box.
    QWheelEvent wheel(QPointF(8, 11), box_->mapToGlobal(QPointF(8, 11)), QPoint(0, 120), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box_, &wheel);
    QCOMPARE(box_->text(), QString("9"));
    QVERIFY(!box_->hasFocus());

    box_->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box_, Qt::Key_PageUp);
    QTest::keyClick(box_, Qt::Key_PageDown);
    QCOMPARE(box_->text(), QString("9"));
    QCOMPARE(beeps, 0);

    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(8, 11), box_->mapToGlobal(QPoint(8, 11)));
    QApplication::sendEvent(box_, &menu_event);
    QMenu* menu = nullptr;
    // The menu may take a few turns of the event loop to open, so this retries until the active
    // popup is a QMenu.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QVERIFY(!menu->actions().isEmpty());
    // Qt's own spin box menu offers "Step up" and "Step down", which would be a further way of
    // stepping.
    for (QAction* action : menu->actions()) QVERIFY2(!action->text().contains("Step"), qPrintable(action->text()));
    menu->close();
    QCOMPARE(box_->text(), QString("9"));
  }

  void acceptsTheLocalesDecimalSeparatorOnly_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The fraction is dropped from the value: "1.5" in English stays on show but counts as 1. A
    // separator foreign to the locale is refused with one beep, and the digits around it close up
    // to 15.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beepCount");
    QTest::newRow("point in English") << QLocale(QLocale::English) << "1.5"
                                      << "1.5" << 1 << 0;
    QTest::newRow("comma in English") << QLocale(QLocale::English) << "1,5"
                                      << "15" << 15 << 1;
    QTest::newRow("comma in German") << QLocale(QLocale::German) << "1,5"
                                     << "1,5" << 1 << 0;
    QTest::newRow("point in German") << QLocale(QLocale::German) << "1.5"
                                     << "15" << 15 << 1;
  }
  void acceptsTheLocalesDecimalSeparatorOnly() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);
    QFETCH(int, beepCount);
    // init() has already built the box by now, so the box has to follow a default locale that
    // changes during its life.
    QLocale::setDefault(locale);
    box_->setFocus(Qt::TabFocusReason);
    box_->selectAll();
    QTest::keyClicks(box_, typed);
    QCOMPARE(box_->text(), shown);
    QCOMPARE(beeps, beepCount);
    QCOMPARE(box_->Value(), value);
  }

  void editingKeysAreNotRefused() {
    box_->setFocus(Qt::TabFocusReason);
    box_->selectAll();
    // Traced: "123" becomes "12" with Backspace, then "2" with Home and Delete. Escape changes
    // nothing, and Ctrl+A with Ctrl+C copies the "2".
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

  void holdingAnArrowButtonRepeats() {
    const QPoint up = ArrowButton(box_, true);
    QTest::mousePress(box_, Qt::LeftButton, {}, up);
    // From 9, reaching 12 takes three steps, more than the single step of one click, so the button
    // must have repeated.
    QTRY_VERIFY_WITH_TIMEOUT(box_->Value() >= 12, 5000);
    QTest::mouseRelease(box_, Qt::LeftButton, {}, up);
    const int released = box_->Value();
    // Leaves time for a repeat that outlived the release to change the value.
    QTest::qWait(300);
    QCOMPARE(box_->Value(), released);
  }

  void holdingAnArrowKeyRepeats() {
    box_->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) {
      // The first event is a fresh press and the other four are marked as auto-repeat. Each must
      // step once: 9 + 5 = 14.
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

// The generated moc code is included below because a Q_OBJECT class declared in a source file must
// be visible to it.
QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
