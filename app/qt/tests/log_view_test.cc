/*
 * Drives a LogView with synthetic keys, mouse events, input-method events and drops, then compares
 * its text, caret, selection, scroll bars and signals with worked-out values. init() puts a fresh
 * view between two buttons in an active window before a test runs, and cleanup() deletes that
 * window afterwards, so no test depends on the text another left. Positions are offsets in the
 * text with one character per line break, while points are in viewport coordinates. The view under
 * test reads the fixture's listening flag through a pointer and records its accessibility events
 * in a list that outlives the view. A slot whose name ends in _data supplies the rows for the slot
 * of the same name.
 */
#include "app/qt/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using mirelund::LogView;

namespace {

// "line 0" to "line {count - 1}", joined by '\n'.
QString NumberedLines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) {
    // The break goes before every line but the first, so the text ends without one: a count of 3
    // gives exactly 3 lines, not a fourth empty one. A count of 0 gives an empty string.
    if (i > 0) text += u'\n';
    text += QString("line %1").arg(i);
  }
  return text;
}

// The middle of line's row, a little into the line's text, in viewport coordinates.
QPoint OnLine(LogView* view, int line, int x = 12) {
  return QPoint(x, (line - view->firstVisibleLine()) * view->lineHeight() + view->lineHeight() / 2);
}

// Declared ahead of ListenedView, whose inline override calls it; the definition has to wait for
// the list it writes to.
void RecordAccessibleEvent(QAccessibleEvent* event);

// A view that an assistive tool listens to while listening is true.
class ListenedView : public LogView {
 public:
  // Keeps the pointer instead of the value, so a test can turn listening on in the middle of its
  // run. The bool must live as long as the view.
  ListenedView(QWidget* parent, const bool* listening) : LogView(parent), listening_(listening) {}

 protected:
  bool AccessibilityActive() const override { return *listening_; }
  // Records the event and passes it to nobody else, so a test sees the view's own events whether
  // or not a real assistive tool runs.
  void SendAccessibleEvent(QAccessibleEvent* event) override { RecordAccessibleEvent(event); }

 private:
  const bool* listening_;
};

// The text events a view sent to assistive tools, one line each.
QStringList accessible_events;
// The event's type decides which subclass it is cast to, so a new case needs the class Qt pairs
// with that type. What is needed is copied into strings at once, and nothing keeps the event
// pointer after the call.
void RecordAccessibleEvent(QAccessibleEvent* event) {
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
      accessible_events << QString("insert %1 %2").arg(inserted->changePosition()).arg(inserted->textInserted());
      break;
    }
    case QAccessible::TextRemoved: {
      auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
      accessible_events << QString("remove %1 %2").arg(removed->changePosition()).arg(removed->textRemoved());
      break;
    }
    case QAccessible::TextUpdated: {
      auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
      // Both texts go in through one arg() call. Chained calls would search the removed text for
      // markers too, so a "%3" inside it would be replaced by the inserted text.
      accessible_events << QString("update %1 %2>%3")
                               .arg(updated->changePosition())
                               .arg(updated->textRemoved(), updated->textInserted());
      break;
    }
    case QAccessible::TextCaretMoved:
      accessible_events << QString("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
      break;
    case QAccessible::TextSelectionChanged: {
      auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
      // A selection that has collapsed is recorded with equal ends, as in "select 1 1".
      accessible_events << QString("select %1 %2").arg(selected->selectionStart()).arg(selected->selectionEnd());
      break;
    }
    // Other event types leave no entry, so the expected lists name only the five kinds handled
    // above.
    default:
      break;
  }
}

// What the view answers an input method that asks query.
QVariant ImQuery(LogView* view, Qt::InputMethodQuery query) {
  // sendEvent() delivers synchronously, so the view has already written its answer into the event
  // when value() reads it. A query it does not answer yields an invalid QVariant.
  QInputMethodQueryEvent event(query);
  QApplication::sendEvent(view, &event);
  return event.value(query);
}

// Whether the columns x - 1 to x + 1 of the view's viewport hold anything but the background between top
// and bottom.
bool InkAround(LogView* view, int x, int top, int bottom) {
  // grab() renders the viewport afresh, so the image shows the current state without waiting for a
  // paint on screen.
  const QImage image = view->viewport()->grab().toImage();
  const QColor base = view->palette().color(QPalette::Active, QPalette::Base);
  // The image is in device pixels while the arguments are in logical ones: at a ratio of 2, column
  // 10 is read at pixel 20.
  const qreal ratio = image.devicePixelRatio();
  // One column to either side allows for a caret or letter stroke drawn a pixel off the computed
  // x.
  for (int column = x - 1; column <= x + 1; ++column) {
    for (int y = top; y < bottom; ++y) {
      // Coordinates must lie inside the viewport. Outside the image pixelColor() returns an
      // invalid colour, which differs from the background and would count as ink.
      if (image.pixelColor(int(column * ratio), int(y * ratio)) != base) return true;
    }
  }
  return false;
}

}  // namespace

// QtTest runs the private slots it finds through the meta-object, so a helper placed among them
// would run as a test. It treats initTestCase, init, cleanup and names ending in _data specially.
class LogViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before the first test, so the value saved is the one in force before a test changes
  // it. cleanup() puts it back every time.
  void initTestCase() { flash_time_ = QApplication::cursorFlashTime(); }

  // Runs again for every data row, so rows do not see each other's text or undo history.
  void init() {
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    // Qt's tab order follows the order of creation, so making the buttons and the view in this
    // sequence puts one button on either side of the view for the Tab test.
    before_ = new QPushButton("before", window_);
    // The view gets the address of the fixture's flag, which stays valid because the fixture
    // outlives each window.
    view_ = new ListenedView(window_, &listening_);
    after_ = new QPushButton("after", window_);
    layout->addWidget(before_);
    layout->addWidget(view_);
    layout->addWidget(after_);
    // A fixed-width font puts equal columns at equal x, which the tests of Up and Down rely on.
    // The size in pixels keeps row heights independent of the screen's resolution.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    view_->setFont(font);
    // With both bars permanently shown, the viewport keeps its size when text is set. Otherwise a
    // bar that appeared would change the number of visible lines between two measurements.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Small enough that hundreds of lines or characters overflow, yet tall enough that the texts
    // of four or five lines fit on one page.
    window_->resize(320, 260);
    window_->show();
    window_->activateWindow();  // no window manager activates it under a bare X server
    // Activation arrives asynchronously from the platform. The focus check below needs an active
    // window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(window_));
    view_->setFocus(Qt::OtherFocusReason);
    QVERIFY(view_->hasFocus());
  }

  // Listening goes off before the window is deleted, so its teardown adds nothing to the event
  // list. Deleting the window deletes its layout, the view and both buttons; their pointers are
  // stale until init() assigns them again.
  void cleanup() {
    listening_ = false;
    QApplication::setCursorFlashTime(flash_time_);
    delete window_;
    window_ = nullptr;
  }

  // An empty view is one empty line with the caret at 0, and no key breaks it.
  void emptyViewTakesEveryKey() {
    QCOMPARE(view_->lineCount(), 1);
    QCOMPARE(view_->cursorPosition(), 0);
    QCOMPARE(view_->toPlainText(), QString());
    const Qt::Key keys[] = {Qt::Key_Left,     Qt::Key_Right,  Qt::Key_Up,   Qt::Key_Down,     Qt::Key_Home,
                            Qt::Key_End,      Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete};
    // Ten keys with four sets of modifiers make 40 combinations. Some of them edit, cut or extend
    // a selection, and with no text all must leave both caret and anchor at 0.
    for (Qt::Key key : keys) {
      for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                              Qt::KeyboardModifiers(Qt::ControlModifier),
                                              Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        QTest::keyClick(view_, key, modifiers);
        QCOMPARE(view_->cursorPosition(), 0);
        QCOMPARE(view_->anchorPosition(), 0);
      }
    }
    // Selecting all of nothing is no selection, and Undo with an empty history changes nothing.
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString());
    QCOMPARE(view_->lineCount(), 1);
    QVERIFY(!view_->hasSelection());
  }

  // As a text box: the I-beam over the text, the focus by Tab and click, input methods welcome.
  void itIsATextBox() {
    QCOMPARE(view_->viewport()->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(view_->focusPolicy(), Qt::StrongFocus);
    QVERIFY(view_->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(view_->verticalScrollBar()->isVisible());
    QVERIFY(view_->horizontalScrollBar()->isVisible());
    // init() already gave the view the focus, so it is taken away first; otherwise the check after
    // the click would pass without the click doing anything.
    after_->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    QVERIFY(view_->hasFocus());
  }

  // A font set after the text, as the window sets it, measures the lines anew.
  void aNewFontMeasuresTheLinesAnew() {
    view_->setPlainText(NumberedLines(1000));
    const int lines_before = view_->visibleLineCount();
    QFont bigger = view_->font();
    bigger.setPixelSize(22);
    view_->setFont(bigger);
    // A row is as high as the font's metrics say, with no spacing added.
    QCOMPARE(view_->lineHeight(), QFontMetrics(bigger).height());
    QVERIFY(view_->visibleLineCount() < lines_before);
    // The maximum is the top line at which the last page is full: if 8 lines fit, 1000 lines give
    // 992.
    QCOMPARE(view_->verticalScrollBar()->maximum(), 1000 - view_->visibleLineCount());
    QCOMPARE(view_->verticalScrollBar()->pageStep(), view_->visibleLineCount());
  }

  // Replacing the text shows its start, wherever the view and the caret were.
  void setPlainTextShowsTheStart() {
    // The 300 letters extend the last line, since NumberedLines() ends without a break. Ctrl+End
    // therefore has to scroll both down and to the right.
    view_->setPlainText(NumberedLines(1000) + QString(300, u'x'));
    QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view_->firstVisibleLine() > 0);
    QVERIFY(view_->horizontalScrollBar()->value() > 0);
    view_->setPlainText(NumberedLines(500));
    QCOMPARE(view_->firstVisibleLine(), 0);
    QCOMPARE(view_->horizontalScrollBar()->value(), 0);
    QCOMPARE(view_->cursorPosition(), 0);
    QVERIFY(!view_->hasSelection());
  }

  void linesOfTheViewAreLinesOfTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << "alpha" << QStringList{"alpha"};
    QTest::newRow("last line without a break") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("break at the end") << "a\nb\n" << QStringList{"a", "b", ""};
    // Every break starts another line, even with nothing after it, so two breaks give three lines.
    QTest::newRow("empty first and last line") << "\nmiddle\n" << QStringList{"", "middle", ""};
    // CR LF counts as one break and a lone CR as one, so this text has three lines, not four.
    QTest::newRow("CR LF and CR") << "a\r\nb\rc" << QStringList{"a", "b", "c"};
  }
  void linesOfTheViewAreLinesOfTheText() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    view_->setPlainText(text);
    QCOMPARE(view_->lineCount(), lines.size());
    // The text comes back with '\n' for each break, whatever it was set with, and positions count
    // in that form: "a\r\nb\rc" is 5 characters long to the view.
    QCOMPARE(view_->toPlainText(), lines.join(u'\n'));
    QCOMPARE(view_->cursorPosition(), 0);
    // Shift+End from each line's start selects that line, Shift+Home back from its end too.
    for (int i = 0; i < lines.size(); ++i) {
      // The line starts come from the view's own index, so a wrong offset there shows up as a
      // wrong selection here.
      view_->setCursorPosition(view_->lines().LineStart(i));
      QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
      // End stops before the break, so the selected text never contains one.
      QCOMPARE(view_->selectedText(), lines[i]);
      QTest::keyClick(view_, Qt::Key_Home, Qt::ShiftModifier);
      // Shift+Home brings the caret back to the anchor, and an empty range does not count as a
      // selection.
      QVERIFY(!view_->hasSelection());
    }
    QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view_->cursorPosition(), view_->toPlainText().size());
    QCOMPARE(view_->lines().LineAt(view_->cursorPosition()), lines.size() - 1);
  }

  void tripleClickSelectsTheLine_data() {
    QTest::addColumn<int>("line");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 2;
    QTest::newRow("empty") << 3;
    QTest::newRow("last, without a break") << 4;
  }
  void tripleClickSelectsTheLine() {
    QFETCH(int, line);
    const QStringList lines = {"first line", "second one here", "third", "", "last words"};
    view_->setPlainText(lines.join(u'\n'));
    QWidget* viewport = view_->viewport();
    const QPoint at = OnLine(view_, line, 20);
    // All three clicks fall on one point with no wait between them, so the last one comes within
    // the double-click interval and counts as the third.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QCOMPARE(view_->selectedText(), lines[line]);
    QCOMPARE(view_->anchorPosition(), view_->lines().LineStart(line));
  }

  void doubleClickSelectsAWordAndDragExtendsByWords() {
    view_->setPlainText("alpha beta gamma\ndelta");
    QWidget* viewport = view_->viewport();
    // "beta" covers positions 6 to 9, so 7 is inside the word; 13 below is likewise inside
    // "gamma", which covers 11 to 15.
    const QRect beta = view_->characterRect(7);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, beta.center());
    QCOMPARE(view_->selectedText(), QString("beta"));
    const QRect gamma = view_->characterRect(13);
    QTest::mouseMove(viewport, gamma.center());
    // The pointer stops in the middle of "gamma", yet the whole word is taken, since a drag begun
    // by a double click grows word by word.
    QCOMPARE(view_->selectedText(), QString("beta gamma"));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, gamma.center());
  }

  void tripleClickThenDragExtendsByLines() {
    view_->setPlainText("one\ntwo\nthree\nfour");
    QWidget* viewport = view_->viewport();
    const QPoint at = OnLine(view_, 1, 8);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    // The third press stays down, so the moves that follow extend a selection of whole lines.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseMove(viewport, OnLine(view_, 2, 2));
    QCOMPARE(view_->selectedText(), QString("two\nthree"));
    QTest::mouseMove(viewport, OnLine(view_, 0, 2));
    // The line first clicked stays selected when the drag turns back above it: the selection now
    // runs from the start of "one" to the end of "two".
    QCOMPARE(view_->selectedText(), QString("one\ntwo"));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, OnLine(view_, 0, 2));
  }

  // A press long after a double click is a new click, not a triple one.
  void aLatePressIsNotATripleClick() {
    view_->setPlainText("alpha beta");
    QWidget* viewport = view_->viewport();
    const QPoint at = view_->characterRect(7).center();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QCOMPARE(view_->selectedText(), QString("beta"));
    // The 100 ms on top make sure that the platform's double-click interval has run out.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QVERIFY(!view_->hasSelection());
  }

  // Holding the button below the view scrolls it and selects on.
  void dragBelowTheViewScrolls() {
    view_->setPlainText(NumberedLines(200));
    QWidget* viewport = view_->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, OnLine(view_, 0, 2));
    // This is the only move sent. Whatever scrolls after it must come from the view itself as time
    // passes, while QTRY_VERIFY keeps the event loop running.
    QTest::mouseMove(viewport, QPoint(20, viewport->height() + 30));
    QTRY_VERIFY(view_->firstVisibleLine() > 5);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() + 30));
    const int first = view_->firstVisibleLine();
    // Long enough for further scroll steps to show if the release had not stopped them.
    QTest::qWait(150);
    QCOMPARE(view_->firstVisibleLine(), first);  // released: no more scrolling
    QCOMPARE(view_->anchorPosition(), 0);
    // Scrolling carries the caret along, so it stands at least on the last line that is wholly
    // visible, with the anchor still where the press was.
    QVERIFY(view_->lines().LineAt(view_->cursorPosition()) >= first + view_->visibleLineCount() - 1);
  }

  // Wide characters measure wider than the estimate; the scroll bar still reaches the line's end.
  void scrollBarWidensToAPaintedLine() {
    const QString wide = QString(120, QChar(0x6587));
    view_->setPlainText("x\n" + wide);
    // The width of a line is learnt when it is painted, so the event loop has to run before the
    // scroll bar can be trusted to cover it.
    QTest::qWait(50);  // painted
    QScrollBar* bar = view_->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // characterRect() is in viewport coordinates and so follows the scrolling: the position after
    // the last character must have come inside the right edge.
    QTRY_VERIFY(view_->characterRect(view_->toPlainText().size()).right() <= view_->viewport()->width());
  }

  void middleClickPastesTheSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A selection clipboard exists on X11, for example, but not on every platform; without one
    // there is nothing to test.
    if (!clipboard->supportsSelection()) QSKIP("no selection clipboard on this platform");
    view_->setPlainText("alpha beta\ngamma");
    view_->setSelection(0, 5);
    // The range 0 to 5 set by the call grows to 6 by the key, so the clipboard must hold "alpha "
    // with its space.
    QTest::keyClick(view_, Qt::Key_Right, Qt::ShiftModifier);  // a selection by keys goes to the selection clipboard
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QString("alpha "));
    // Position 16 is the end of the text. A click 20 pixels to its right still maps to that end,
    // so the paste lands after "gamma".
    QTest::mouseClick(view_->viewport(), Qt::MiddleButton, {}, view_->characterRect(16).center() + QPoint(20, 0));
    QCOMPARE(view_->toPlainText(), QString("alpha beta\ngammaalpha "));
  }

  void theCaretShowsOnlyWithTheFocus() {
    // A blinking caret could be in its hidden phase when the viewport is grabbed. A flash time of
    // 0 keeps it steady, and cleanup() restores the old time.
    QApplication::setCursorFlashTime(0);  // no blinking
    // Spaces leave no ink, so whatever shows at the caret's column is the caret itself.
    view_->setPlainText("   ");
    view_->setCursorPosition(1);
    const QRect caret = view_->characterRect(1);
    QVERIFY(InkAround(view_, caret.left(), caret.top(), caret.bottom()));
    after_->setFocus(Qt::OtherFocusReason);
    QVERIFY(!InkAround(view_, caret.left(), caret.top(), caret.bottom()));
  }

  void accessibleEventsFollowEdits() {
    // The list is global and keeps its entries from test to test, so it starts empty here.
    accessible_events.clear();
    QTest::keyClicks(view_, "ab");
    QCOMPARE(accessible_events, QStringList());  // nothing while no assistive tool is there
    listening_ = true;
    QTest::keyClicks(view_, "c");
    QTest::keyClick(view_, Qt::Key_Backspace);
    QTest::keyClick(view_, Qt::Key_Home);
    QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(view_, "x");
    view_->appendLines(u"more");
    view_->setPlainText("new");
    // Text events come before the caret or selection event they cause. Typing over "ab" is one
    // update, followed by the collapsed selection at 1. The appended text starts with the break
    // that separates it, so the caret goes from 1 to 1 + 5 = 6.
    QCOMPARE(accessible_events, (QStringList{"insert 2 c", "caret 3", "remove 2 c", "caret 2", "caret 0",
                                             "select 0 2", "update 0 ab>x", "select 1 1", "insert 1 \nmore",
                                             "caret 6", "update 0 x\nmore>new", "caret 0"}));
  }

  // What an input method composes shows at the caret without entering the text or taking the selection.
  void inputMethodPreeditShowsUntilCommitted() {
    view_->setPlainText("ab");
    view_->setSelection(0, 1);
    const QRect after = view_->characterRect(2);
    // One and a half letter widths past the end of "ab" is the middle of the second composed W: at
    // 7 pixels a letter, 10 pixels to the right. The committed text leaves this place blank
    // beforehand.
    const int x = after.left() + 3 * QFontMetrics(view_->font()).horizontalAdvance(u'W') / 2;
    QVERIFY(!InkAround(view_, x, after.top(), after.bottom()));
    view_->setCursorPosition(2);
    // The first argument is the text being composed. No commit string is set, so nothing may enter
    // the document.
    QInputMethodEvent compose("WWW", {});
    QApplication::sendEvent(view_, &compose);
    QCOMPARE(view_->toPlainText(), QString("ab"));
    QVERIFY(InkAround(view_, x, after.top(), after.bottom()));
    // Composing while "a" is selected must not replace it, as typing would; only a commit edits
    // the text.
    view_->setSelection(0, 1);
    QInputMethodEvent more("WWWW", {});
    QApplication::sendEvent(view_, &more);
    QCOMPARE(view_->selectedText(), QString("a"));
    view_->setCursorPosition(2);
    // A default event has no composing text, so this one ends the composition and inserts the
    // commit string in one go.
    QInputMethodEvent commit;
    commit.setCommitString("w");
    QApplication::sendEvent(view_, &commit);
    QCOMPARE(view_->toPlainText(), QString("abw"));
    QVERIFY(!InkAround(view_, x + after.width() * 2, after.top(), after.bottom()));
    // A new text drops what was being composed.
    QInputMethodEvent again("WWW", {});
    QApplication::sendEvent(view_, &again);
    view_->setPlainText("");
    QVERIFY(!InkAround(view_, x, after.top(), after.bottom()));
  }

  void inputMethodCommitsAndAnswersQueries() {
    view_->setPlainText("first\nsecond line");
    view_->setCursorPosition(12);
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    QApplication::sendEvent(view_, &commit);
    QCOMPARE(view_->toPlainText(), QString::fromUtf8("first\nsecond\xc3\xa9t\xc3\xa9 line"));
    // The surrounding text is the caret's line, not the whole document, and the positions asked
    // for below count from that line's start: 15 - 6 = 9.
    QCOMPARE(ImQuery(view_, Qt::ImSurroundingText).toString(), QString::fromUtf8("second\xc3\xa9t\xc3\xa9 line"));
    QCOMPARE(ImQuery(view_, Qt::ImCursorPosition).toInt(), 9);
    QCOMPARE(ImQuery(view_, Qt::ImAnchorPosition).toInt(), 9);
    QVERIFY(ImQuery(view_, Qt::ImEnabled).toBool());
    QCOMPARE(ImQuery(view_, Qt::ImFont).value<QFont>(), view_->font());
    const QRect caret = ImQuery(view_, Qt::ImCursorRectangle).toRect();
    // Input methods expect the rectangle relative to the widget, not to its viewport, hence the
    // viewport's offset. The caret is on the second line, one row down.
    QCOMPARE(caret.top(), view_->viewport()->y() + view_->lineHeight());
    // A commit that replaces the two characters before the caret.
    QInputMethodEvent replace(QString(), {});
    // The start is relative to the caret: from 15, -2 with a length of 2 removes positions 13 and
    // 14 and puts "E" in their place.
    replace.setCommitString("E", -2, 2);
    QApplication::sendEvent(view_, &replace);
    // The literal is split before E because E is a hexadecimal digit, which the escape before it
    // would otherwise swallow.
    QCOMPARE(view_->toPlainText(), QString::fromUtf8("first\nsecond\xc3\xa9" "E line"));
    // The removal and the insertion are one step, so a single Undo brings back both characters.
    QTest::keySequence(view_, QKeySequence::Undo);
    QCOMPARE(view_->toPlainText(), QString::fromUtf8("first\nsecond\xc3\xa9t\xc3\xa9 line"));
    view_->setReadOnly(true);
    // Answering false tells input methods not to compose in a view that takes no edits.
    QVERIFY(!ImQuery(view_, Qt::ImEnabled).toBool());
  }

  void pressPlacesTheCaretAndDragSelects() {
    view_->setPlainText("0123456789\nabcdefghij");
    QWidget* viewport = view_->viewport();
    const QRect two = view_->characterRect(2);
    // The second line starts at 11, so this is the box of "f". Its left edge is the position
    // before it, and the drag ends after "abcde".
    const QRect on_next = view_->characterRect(11 + 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(two.left(), two.center().y()));
    QCOMPARE(view_->cursorPosition(), 2);
    QTest::mouseMove(viewport, QPoint(on_next.left(), on_next.center().y()));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(on_next.left(), on_next.center().y()));
    QCOMPARE(view_->selectedText(), QString("23456789\nabcde"));
    // QRect::right() is the last pixel inside, so one more is the left edge of the next character,
    // position 3. Shift keeps the anchor at 2, where the press had put it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(two.right() + 1, two.center().y()));
    QCOMPARE(view_->anchorPosition(), 2);
    QCOMPARE(view_->cursorPosition(), 3);
  }

  // Text dropped from elsewhere goes in where it is dropped; a read-only view takes none.
  void textFromElsewhereDrops() {
    view_->setPlainText("hello world");
    QMimeData data;
    data.setText("big\r\n");
    // One pixel into the "w" is nearest its left edge, so the drop goes in at position 6.
    const QPointF at = view_->characterRect(6).topLeft() + QPointF(1, 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    // Drag events go to the viewport, in the order Qt sends them: enter, move, drop. The mime data
    // must outlive all of these events, which hold only a pointer to it.
    QApplication::sendEvent(view_->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view_->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view_->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(view_->toPlainText(), QString("hello big\nworld"));
    // The dropped CR LF becomes one '\n', so four characters went in at 6 and the caret stands
    // after them at 10.
    QCOMPARE(view_->cursorPosition(), 10);
    QTest::keySequence(view_, QKeySequence::Undo);
    QCOMPARE(view_->toPlainText(), QString("hello world"));

    view_->setReadOnly(true);
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view_->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    // The drop is sent although the enter was refused, to show that a read-only view keeps its
    // text even then.
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view_->viewport(), &dropped);
    QCOMPARE(view_->toPlainText(), QString("hello world"));
  }

  // The selection dragged to another place in the view moves there.
  void dragMovesTheSelection() {
    if (QGuiApplication::platformName() == "offscreen") QSKIP("the offscreen platform drags nothing");
    view_->setPlainText("one two three");
    view_->setSelection(4, 8);  // "two "
    QWidget* viewport = view_->viewport();
    const QPoint from = view_->characterRect(5).center();
    const QPoint to = view_->characterRect(13).center() + QPoint(2, 0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // A drag in Qt runs its own event loop inside the mouse move that starts it, so the rest of
    // the gesture is scheduled beforehand. The lambda captures the points by reference; they stay
    // alive because the QTRY_COMPARE below keeps this function waiting.
    QTimer::singleShot(50, viewport, [&] {
      QTest::mouseMove(viewport, to);
      QTest::mouseMove(viewport, to + QPoint(1, 0));
      QTest::mouseRelease(viewport, Qt::LeftButton, {}, to + QPoint(1, 0));
    });
    // Only a move farther than the platform's start distance turns the press into a drag; the 2
    // pixels take it past that limit.
    QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 2, 0));
    // Taking "two " out shifts the drop position from 13 to 9, the end of "one three", and the
    // moved text lands there.
    QTRY_COMPARE(view_->toPlainText(), QString("one threetwo "));
    QCOMPARE(view_->selectedText(), QString("two "));
  }

  // A click on the selection that does not drag it places the caret there.
  void clickOnTheSelectionPlacesTheCaret() {
    view_->setPlainText("hello world");
    view_->setSelection(0, 11);
    const QPoint on_w = view_->characterRect(6).center();
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, on_w);
    QCOMPARE(view_->selectedText(), QString("hello world"));  // a drag may still start
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, on_w);
    QVERIFY(!view_->hasSelection());
    // The centre of a letter may round to either side of it, so the expected position is asked
    // from the view instead of being written as 6.
    QCOMPARE(view_->cursorPosition(), view_->positionAt(on_w));
  }

  // The scroll bar counts lines: its middle shows the middle line at the top.
  void verticalScrollBarIsInLines() {
    const int count = 100'000;
    view_->setPlainText(NumberedLines(count));
    QScrollBar* bar = view_->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(view_->lineCount(), count);
    QCOMPARE(bar->pageStep(), view_->visibleLineCount());
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->maximum(), count - view_->visibleLineCount());
    bar->setValue(count / 2);
    QCOMPARE(view_->firstVisibleLine(), count / 2);
    // OnLine()'s default x of 12 is nearest the gap after the row's first letter in this font,
    // hence the 1.
    QCOMPARE(view_->positionAt(OnLine(view_, count / 2)), view_->lines().LineStart(count / 2) + 1);
    // Dragging the thumb to the middle of the groove.
    bar->setValue(0);
    // Holding the slider down and moving its position is what the mouse does to the thumb, as
    // opposed to setting the value from code.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    bar->setSliderDown(false);
    QCOMPARE(view_->firstVisibleLine(), bar->maximum() / 2);
  }

  void horizontalScrollBarReachesTheEndOfALongLine() {
    // "END" marks the last three characters; checking its left edge as well as its right shows
    // that the whole mark is in view at the maximum.
    const QString long_line = QString(400, u'x') + "END";
    view_->setPlainText("short\n" + long_line);
    QScrollBar* bar = view_->horizontalScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    const int end = view_->toPlainText().size();
    QVERIFY(view_->characterRect(end).right() > view_->viewport()->width());
    bar->setValue(bar->maximum());
    QVERIFY(view_->characterRect(end).right() <= view_->viewport()->width());
    QVERIFY(view_->characterRect(end - 3).left() >= 0);
    // End on the long line scrolls the caret into view, Home back.
    bar->setValue(0);
    // Position 7 is one letter into the long line, which starts at 6, so End has to travel its
    // whole length and Home must bring the bar back to exactly 0.
    view_->setCursorPosition(7);
    QTest::keyClick(view_, Qt::Key_End);
    QVERIFY(bar->value() > 0);
    QVERIFY(view_->viewport()->rect().contains(view_->characterRect(end).topLeft()));
    QTest::keyClick(view_, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
  }

  // A line past 1 MiB of characters, far wider than a layout's width: its end is still reached.
  void aLineOfAMebibyte() {
    // 1,048,576 + 5 letters plus "END" make 1,048,584 characters. The line starts at 2, so it ends
    // at 1,048,586.
    const QString line = QString((1 << 20) + 5, u'm') + "END";
    view_->setPlainText("a\n" + line + "\nz");
    const qsizetype end = view_->lines().LineEnd(1);
    view_->setCursorPosition(2);
    QTest::keyClick(view_, Qt::Key_End);
    QCOMPARE(view_->cursorPosition(), end);
    QScrollBar* bar = view_->horizontalScrollBar();
    QVERIFY(view_->viewport()->rect().contains(view_->characterRect(end).center()));
    // A position turned into a rectangle and back must be the same one even this far along, where
    // a small error per letter would add up to whole columns.
    QCOMPARE(view_->positionAt(view_->characterRect(end - 1).center()), end - 1);
    bar->setValue(bar->maximum());
    QVERIFY(view_->characterRect(end).right() <= view_->viewport()->width());
    QTest::keyClick(view_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view_->selectedText(), QString("END"));
    QTest::keyClick(view_, Qt::Key_Down);
    // The last line has a single letter, so the caret, coming from far to the right, stops at its
    // end, and the view scrolls back to the left edge to show it.
    QCOMPARE(view_->cursorPosition(), view_->toPlainText().size());
    QCOMPARE(bar->value(), 0);
  }

  void keysMoveAndSelect_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    // "alpha beta\n\ngamma delta epsilon\nz": lines start at 0, 11, 12 and 32.
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << 0 << 1 << 1;
    // A break counts as one position, so Right at a line's end goes to the start of the next line.
    QTest::newRow("Right over a break") << 10 << int(Qt::Key_Right) << 0 << 11 << 11;
    QTest::newRow("Right at the end") << 33 << int(Qt::Key_Right) << 0 << 33 << 33;
    QTest::newRow("Left at the start") << 0 << int(Qt::Key_Left) << 0 << 0 << 0;
    QTest::newRow("Left over a break") << 12 << int(Qt::Key_Left) << 0 << 11 << 11;
    QTest::newRow("Shift+Right") << 2 << int(Qt::Key_Right) << shift << 2 << 3;
    QTest::newRow("Shift+Left") << 2 << int(Qt::Key_Left) << shift << 2 << 1;
    QTest::newRow("Ctrl+Right") << 0 << int(Qt::Key_Right) << ctrl << 6 << 6;
    // A word step from a line's end stops on the empty line at 11 and does not run on to "gamma".
    QTest::newRow("Ctrl+Right at a line end") << 10 << int(Qt::Key_Right) << ctrl << 11 << 11;
    QTest::newRow("Ctrl+Left") << 8 << int(Qt::Key_Left) << ctrl << 6 << 6;
    // The step goes to the start of the next word, over the space: from 12 to "delta" at 18.
    QTest::newRow("Ctrl+Shift+Right") << 12 << int(Qt::Key_Right) << ctrl + shift << 12 << 18;
    QTest::newRow("Down keeps the column") << 3 << int(Qt::Key_Down) << 0 << 11 << 11;
    QTest::newRow("Down to a longer line") << 11 << int(Qt::Key_Down) << 0 << 12 << 12;
    // With no line below, Down goes to the end of the text, and in the next row Up on the first
    // line goes to its start.
    QTest::newRow("Down on the last line") << 32 << int(Qt::Key_Down) << 0 << 33 << 33;
    QTest::newRow("Up on the first line") << 3 << int(Qt::Key_Up) << 0 << 0 << 0;
    QTest::newRow("Up to a shorter line") << 30 << int(Qt::Key_Up) << 0 << 11 << 11;
    QTest::newRow("Shift+Down") << 3 << int(Qt::Key_Down) << shift << 3 << 11;
    QTest::newRow("Home") << 15 << int(Qt::Key_Home) << 0 << 12 << 12;
    QTest::newRow("End") << 15 << int(Qt::Key_End) << 0 << 31 << 31;
    QTest::newRow("Shift+Home") << 15 << int(Qt::Key_Home) << shift << 15 << 12;
    QTest::newRow("Ctrl+Home") << 15 << int(Qt::Key_Home) << ctrl << 0 << 0;
    QTest::newRow("Ctrl+End") << 15 << int(Qt::Key_End) << ctrl << 33 << 33;
    QTest::newRow("Ctrl+Shift+End") << 15 << int(Qt::Key_End) << ctrl + shift << 15 << 33;
    // Four lines fit on one page, so a page step reaches past the last line and ends at 33, as
    // Down does there. PageUp mirrors it with 0.
    QTest::newRow("PageDown") << 0 << int(Qt::Key_PageDown) << 0 << 33 << 33;
    QTest::newRow("PageUp") << 33 << int(Qt::Key_PageUp) << 0 << 0 << 0;
    QTest::newRow("Ctrl+A") << 15 << int(Qt::Key_A) << ctrl << 0 << 33;
  }
  void keysMoveAndSelect() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    view_->setPlainText("alpha beta\n\ngamma delta epsilon\nz");
    // Puts the anchor on the caret as well, which is why the rows with Shift expect the anchor at
    // the start position.
    view_->setCursorPosition(start);
    QTest::keyClick(view_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(view_->anchorPosition(), anchor);
    QCOMPARE(view_->cursorPosition(), cursor);
  }

  // The caret steps over a letter with its combining mark and over a surrogate pair whole; Backspace takes
  // the mark alone, as text boxes do, and the pair whole; Delete takes the letter with its mark.
  void charactersBeyondOneCodeUnit() {
    // In code units the letter is at 0, its mark at 1, the pair at 2 and 3, and x at 4, so the
    // caret may stop at 0, 2, 4 and 5 but not at 1 or 3.
    const QString text = QString::fromUtf8("e\xcc\x81\xf0\x9f\x98\x80x");  // e, combining acute, U+1F600, x
    view_->setPlainText(text);
    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(view_->cursorPosition(), 2);
    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(view_->cursorPosition(), 4);
    QTest::keyClick(view_, Qt::Key_Left);
    QCOMPARE(view_->cursorPosition(), 2);
    QTest::keyClick(view_, Qt::Key_Backspace);
    QCOMPARE(view_->toPlainText(), QString::fromUtf8("e\xf0\x9f\x98\x80x"));
    // With the mark gone the pair sits at 1 and 2, so 3 is the place just after it.
    view_->setCursorPosition(3);
    QTest::keyClick(view_, Qt::Key_Backspace);
    QCOMPARE(view_->toPlainText(), QString("ex"));
    view_->setPlainText(text);
    // Setting the text put the caret back at 0, so Delete acts on the letter and its mark
    // together.
    QTest::keyClick(view_, Qt::Key_Delete);
    QCOMPARE(view_->toPlainText(), QString::fromUtf8("\xf0\x9f\x98\x80x"));
  }

  void upAndDownKeepTheColumnAcrossAShortLine() {
    view_->setPlainText("abcdefgh\nab\nabcdefgh");
    // The short line starts at 9 and ends at 11. The second Down still aims for column 6, which
    // the first one could not reach, and so lands at 12 + 6 = 18.
    view_->setCursorPosition(6);
    QTest::keyClick(view_, Qt::Key_Down);
    QCOMPARE(view_->cursorPosition(), 11);  // the short line's end
    QTest::keyClick(view_, Qt::Key_Down);
    QCOMPARE(view_->cursorPosition(), 12 + 6);
  }

  void pageDownMovesByAPage() {
    view_->setPlainText(NumberedLines(1000));
    const int page = view_->visibleLineCount();
    QTest::keyClick(view_, Qt::Key_PageDown);
    QCOMPARE(view_->lines().LineAt(view_->cursorPosition()), page);
    // The view scrolls by as much as the caret moves, so the caret's line is at the top again.
    QCOMPARE(view_->firstVisibleLine(), page);
    QTest::keyClick(view_, Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(view_->lines().LineAt(view_->cursorPosition()), 2 * page);
    // The anchor stays where the first PageDown left the caret, so exactly the second page is
    // selected.
    QCOMPARE(view_->anchorPosition(), view_->lines().LineStart(page));
  }

  void typingEnterAndDeletingBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("keys");  // letters typed; '|' Enter, '<' Backspace, '>' Delete, '[' Ctrl+Backspace, ']' Ctrl+Delete
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("lines");
    QTest::newRow("type into an empty view") << "" << 0 << "abc" << "abc" << 3 << 1;
    QTest::newRow("Enter splits a line") << "abcd" << 2 << "|" << "ab\ncd" << 3 << 2;
    QTest::newRow("Enter at the end") << "ab" << 2 << "|x" << "ab\nx" << 4 << 2;
    QTest::newRow("Backspace joins lines") << "ab\ncd" << 3 << "<" << "abcd" << 2 << 1;
    QTest::newRow("Delete joins lines") << "ab\ncd" << 2 << ">" << "abcd" << 2 << 1;
    QTest::newRow("Backspace at the start") << "ab" << 0 << "<" << "ab" << 0 << 1;
    // Nothing follows the final break, so Delete has nothing to take and the empty last line
    // stays.
    QTest::newRow("Delete at the end") << "ab\n" << 3 << ">" << "ab\n" << 3 << 2;
    QTest::newRow("Backspace on an empty last line") << "ab\n" << 3 << "<" << "ab" << 2 << 1;
    QTest::newRow("Delete an empty first line") << "\nab" << 0 << ">" << "ab" << 0 << 1;
    QTest::newRow("Ctrl+Backspace a word") << "one two" << 7 << "[" << "one " << 4 << 1;
    // Deleting a word forwards takes the space after it too, so "two" is left without a leading
    // blank.
    QTest::newRow("Ctrl+Delete a word") << "one two" << 0 << "]" << "two" << 0 << 1;
    // At a line's start the word step takes only the break: the lines join and "one" is kept.
    QTest::newRow("Ctrl+Backspace at a line start") << "one\ntwo" << 4 << "[" << "onetwo" << 3 << 1;
  }
  void typingEnterAndDeletingBreaks() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    QFETCH(int, lines);
    view_->setPlainText(text);
    view_->setCursorPosition(start);
    // The five marks stand for keys, so a row cannot use them as letters to type.
    for (QChar c : keys) {
      if (c == u'|') {
        QTest::keyClick(view_, Qt::Key_Return);
      } else if (c == u'<') {
        QTest::keyClick(view_, Qt::Key_Backspace);
      } else if (c == u'>') {
        QTest::keyClick(view_, Qt::Key_Delete);
      } else if (c == u'[') {
        QTest::keyClick(view_, Qt::Key_Backspace, Qt::ControlModifier);
      } else if (c == u']') {
        QTest::keyClick(view_, Qt::Key_Delete, Qt::ControlModifier);
      } else {
        QTest::keyClicks(view_, QString(c));
      }
    }
    QCOMPARE(view_->toPlainText(), expected);
    QCOMPARE(view_->cursorPosition(), cursor);
    QCOMPARE(view_->lineCount(), lines);
  }

  void typingReplacesTheSelection() {
    view_->setPlainText("one two three");
    view_->setSelection(4, 7);
    QTest::keyClicks(view_, "2");
    QCOMPARE(view_->toPlainText(), QString("one 2 three"));
    QVERIFY(!view_->hasSelection());
    view_->setSelection(0, 3);
    // With a selection Backspace removes just that: the space after "one" stays.
    QTest::keyClick(view_, Qt::Key_Backspace);
    QCOMPARE(view_->toPlainText(), QString(" 2 three"));
  }

  void controlCharactersAreNotTyped() {
    view_->setPlainText("ab");
    view_->setCursorPosition(1);
    QTest::keyClick(view_, Qt::Key_Escape);
    QTest::keyClick(view_, Qt::Key_B, Qt::ControlModifier);
    // Built by hand so that it carries the control character itself as its text; a view that
    // inserted any text a key event brings would take it in.
    QKeyEvent bell(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, QString(QChar(7)));
    QApplication::sendEvent(view_, &bell);
    QCOMPARE(view_->toPlainText(), QString("ab"));
  }

  // Tab and Shift+Tab move the focus on, never type.
  void tabMovesTheFocus() {
    view_->setPlainText("text");
    QTest::keyClick(view_, Qt::Key_Tab);
    QVERIFY(after_->hasFocus());
    // Tab has moved the focus on, so it is given back before trying the other direction.
    view_->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view_, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(before_->hasFocus());
    QCOMPARE(view_->toPlainText(), QString("text"));
  }

  void pasteBreaksLinesAsTheLinesReadThem_data() {
    QTest::addColumn<QString>("pasted");
    QTest::newRow("CR LF") << "a\r\nb";
    QTest::newRow("CR") << "a\rb";
    QTest::newRow("LF") << "a\nb";
  }
  void pasteBreaksLinesAsTheLinesReadThem() {
    QFETCH(QString, pasted);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString("a\nb"));
    QCOMPARE(view_->lineCount(), 2);
    // A pasted break counts as one character whichever form it had, so the caret is at 3 in all
    // three rows.
    QCOMPARE(view_->cursorPosition(), 3);
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString());
    // Redo has different keys on different platforms, so the standard sequence is looked up
    // instead of naming a key.
    QTest::keySequence(view_, QKeySequence::Redo);
    QCOMPARE(view_->toPlainText(), QString("a\nb"));
  }

  void copyAndCutThroughTheClipboard() {
    view_->setPlainText("keep this\nline");
    // Positions 5 to 12 run across the break at 9, so the cut also joins the two lines.
    view_->setSelection(5, 12);
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("this\nli"));
    // Copying has kept the selection, so Ctrl+X still has the same range to cut.
    QTest::keyClick(view_, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString("keep ne"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("this\nli"));
    QCOMPARE(view_->lineCount(), 1);
    // Shift+Delete cuts, Ctrl+Insert copies, Shift+Insert pastes.
    view_->setSelection(0, 4);
    QTest::keyClick(view_, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("keep"));
    QTest::keyClick(view_, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(view_->toPlainText(), QString(" ne"));
    // The cut left the caret at 0; End takes it past " ne", where the paste then goes in.
    QTest::keyClick(view_, Qt::Key_End);
    QTest::keyClick(view_, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(view_->toPlainText(), QString(" nekeep"));
  }

  void undoAndRedoTypedRuns() {
    QTest::keyClicks(view_, "hello");
    // Moving the caret ends the typed run, so the letters typed next become an undo step of their
    // own.
    QTest::keyClick(view_, Qt::Key_Left);
    QTest::keyClicks(view_, "XY");
    QCOMPARE(view_->toPlainText(), QString("hellXYo"));
    QVERIFY(view_->isUndoAvailable());
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString("hello"));  // the typed run after the move is one step
    QCOMPARE(view_->cursorPosition(), 4);
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString());
    QVERIFY(!view_->isUndoAvailable());
    QTest::keySequence(view_, QKeySequence::Redo);
    QCOMPARE(view_->toPlainText(), QString("hello"));
    QTest::keySequence(view_, QKeySequence::Redo);
    QCOMPARE(view_->toPlainText(), QString("hellXYo"));
    QVERIFY(!view_->isRedoAvailable());
    // A new edit drops what could be redone.
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    // The undo left the caret at 4, so Backspace takes the second "l".
    QTest::keyClick(view_, Qt::Key_Backspace);
    QVERIFY(!view_->isRedoAvailable());
    QCOMPARE(view_->toPlainText(), QString("helo"));
  }

  void undoAfterAppendLines() {
    view_->setPlainText("first");
    view_->setCursorPosition(5);
    QTest::keyClicks(view_, " typed");
    view_->appendLines(u"appended\nlines");
    QCOMPARE(view_->toPlainText(), QString("first typed\nappended\nlines"));
    // An append is no undo step: Ctrl+Z takes back the typing before it and leaves the appended
    // lines. The step's range, 5 to 11, still fits because the new text came after it.
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString("first\nappended\nlines"));
    QTest::keySequence(view_, QKeySequence::Redo);
    QCOMPARE(view_->toPlainText(), QString("first typed\nappended\nlines"));
  }

  void setPlainTextAndClearEmptyTheHistory() {
    QTest::keyClicks(view_, "abc");
    view_->setPlainText("new");
    // The step recorded for "abc" refers to text that no longer exists, so replacing the text must
    // drop it.
    QVERIFY(!view_->isUndoAvailable());
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view_->toPlainText(), QString("new"));
    QTest::keyClick(view_, Qt::Key_End);
    QTest::keyClicks(view_, "er");
    view_->clear();
    QVERIFY(!view_->isUndoAvailable());
    QCOMPARE(view_->lineCount(), 1);
    QCOMPARE(view_->cursorPosition(), 0);
  }

  void readOnlyRefusesEditsButSelectsAndCopies() {
    view_->setPlainText("fixed\ntext");
    view_->setReadOnly(true);
    QGuiApplication::clipboard()->setText("pasted");
    QTest::keyClicks(view_, "typed");
    QTest::keyClick(view_, Qt::Key_Return);
    QTest::keyClick(view_, Qt::Key_Delete);
    QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
    // The refused keys have left the caret at 0, so Shift+End selects exactly "fixed", and the cut
    // and Backspace after it have a selection they could remove.
    QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Backspace);
    QCOMPARE(view_->toPlainText(), QString("fixed\ntext"));
    QCOMPARE(view_->selectedText(), QString("fixed"));
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("fixed"));
    QVERIFY(!view_->isUndoAvailable());
  }

  void appendLinesPutsTheCaretAtTheEndAndShowsTheLastLine() {
    view_->setPlainText("start");
    // Attached after the text is set, so it counts the append alone: 500 lines at once give a
    // single signal.
    QSignalSpy changed(view_, &LogView::textChanged);
    view_->appendLines(NumberedLines(500));
    QCOMPARE(changed.count(), 1);
    // The append starts on a new line, so one line and 500 more make 501.
    QCOMPARE(view_->lineCount(), 501);
    QCOMPARE(view_->cursorPosition(), view_->toPlainText().size());
    const int last = view_->lineCount() - 1;
    QVERIFY(view_->firstVisibleLine() <= last);
    QVERIFY(last < view_->firstVisibleLine() + view_->visibleLineCount());
    QCOMPARE(view_->verticalScrollBar()->value(), view_->verticalScrollBar()->maximum());
  }

  void signalsFollowTheCaretAndTheSelection() {
    view_->setPlainText("abc\ndef");
    QSignalSpy moved(view_, &LogView::cursorPositionChanged);
    QSignalSpy selected(view_, &LogView::selectionChanged);
    QSignalSpy changed(view_, &LogView::textChanged);
    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(moved.count(), 1);
    // A move without Shift goes from one empty selection to another, which is no change of the
    // selection.
    QCOMPARE(selected.count(), 0);
    QTest::keyClick(view_, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(selected.count(), 1);
    QTest::keyClick(view_, Qt::Key_Left);
    QCOMPARE(selected.count(), 2);  // the selection is gone
    QCOMPARE(changed.count(), 0);
    QTest::keyClicks(view_, "x");
    QCOMPARE(changed.count(), 1);
  }

  // The context menu's entries, enabled as the state allows, their shortcuts shown.
  void contextMenuFollowsTheState_data() {
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("undoable");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("nothing selected") << false << false << false << QStringList{"&Paste", "Select All"};
    QTest::newRow("selected")
        << false << true << false << QStringList{"Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    // The history is empty after the text is set, so Undo shows up only in the row that types
    // something.
    QTest::newRow("after an edit") << false << false << true << QStringList{"&Undo", "&Paste", "Select All"};
    QTest::newRow("read-only, selected") << true << true << true << QStringList{"&Copy", "Select All"};
  }
  void contextMenuFollowsTheState() {
    QFETCH(bool, read_only);
    QFETCH(bool, selected);
    QFETCH(bool, undoable);
    QFETCH(QStringList, enabled);
    // Paste is offered only when the clipboard has text, so it must be filled before the menu is
    // made.
    QGuiApplication::clipboard()->setText("on the clipboard");
    view_->setPlainText("abc");
    // Typing has to come before the switch to read-only, which would refuse it. The read-only row
    // thus has an undo step in its history and still expects Undo to be disabled.
    if (undoable) QTest::keyClicks(view_, "x");
    if (selected) view_->setSelection(0, 2);
    view_->setReadOnly(read_only);
    // The caller owns the menu the view creates, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
    QStringList captions;
    QStringList shown;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      // An entry's text is its caption, a tab and the shortcut, so the part before the tab is
      // compared.
      captions << action->text().section(u'\t', 0, 0);
      if (action->isEnabled()) shown << action->text().section(u'\t', 0, 0);
    }
    QCOMPARE(captions, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    QCOMPARE(shown, enabled);
    const QString copy = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    // Index 4 counts separators too: Copy is the fourth entry, with one separator before it.
    QCOMPARE(menu->actions().at(4)->text(), "&Copy\t" + copy);
  }

  void contextMenuDeletesAndUndoes() {
    view_->setPlainText("abc");
    view_->selectAll();
    std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
    for (QAction* action : menu->actions()) {
      // Compared by its beginning, since a shortcut may follow the caption.
      if (action->text().startsWith("Delete")) action->trigger();
    }
    QCOMPARE(view_->toPlainText(), QString());
    // The first menu was made when there was nothing to undo, so a new one is asked for, whose
    // first entry can take back the deletion.
    menu.reset(view_->createStandardContextMenu());
    menu->actions().at(0)->trigger();
    QCOMPARE(view_->toPlainText(), QString("abc"));
  }

  void positionsAtTheEndOfTheText() {
    view_->setPlainText("ab\n");
    const qsizetype end = view_->toPlainText().size();
    // A position past the end is clamped: the text has 3 characters, so 13 becomes 3.
    view_->setCursorPosition(end + 10);
    QCOMPARE(view_->cursorPosition(), end);
    QCOMPARE(view_->lines().LineAt(end), 1);
    const QRect caret = view_->characterRect(end);
    // The end lies on the empty second line, whose box starts exactly one row down, so there is no
    // margin above the text.
    QCOMPARE(caret.top(), view_->lineHeight());
    // A point to the right of a line maps to that line's end, and one above and left of the text,
    // as below, to 0.
    QCOMPARE(view_->positionAt(QPoint(200, caret.center().y())), end);
    QCOMPARE(view_->positionAt(QPoint(200, 1000)), end);  // below the last line
    QCOMPARE(view_->positionAt(QPoint(-5, -5)), 0);
  }

 private:
  // Owns everything init() builds, through Qt's parent and child links; the three pointers below
  // only refer into it.
  QWidget* window_ = nullptr;
  QPushButton* before_ = nullptr;
  LogView* view_ = nullptr;
  QPushButton* after_ = nullptr;
  int flash_time_ = 0;
  // Read by the view through a pointer whenever it asks whether a tool listens, so changing it
  // takes effect at once.
  bool listening_ = false;
};

// Supplies a main() that creates the application object before the tests run. The moc output is
// included after it because a class with Q_OBJECT that is defined in a source file needs its
// meta-object code compiled in the same place.
QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
