/*
 * Checks how an error reaches the user: the title made from a program's path, and the message box
 * shown when an exception escapes a function run by ShowEscapingErrors. The box is modal and holds
 * up that call, so the box tests arm CloseNextBox beforehand and compare what SeenBox recorded
 * once the call has returned.
 */
#include "app/qt/error_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/qt/tests/message_box_probe.h"
#include "engine/errors.h"

class ErrorDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows fix an order of steps: drop the folder, cut at the first period, keep the first
  // character and lower the rest. "/opt/Mirelund.Window.exe" becomes "Mirelund.Window.exe" and
  // then "Mirelund".
  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/usr/bin/mirelund"
                                << "mirelund";
    QTest::newRow("capital kept, rest lowered") << "/opt/MIRELUND"
                                                << "Mirelund";
    QTest::newRow("cut at the first period") << "/opt/Mirelund.Window.exe"
                                             << "Mirelund";
    QTest::newRow("relative") << "build/Error_Display_Tests"
                              << "Error_display_tests";
    // The lowering has to reach beyond ASCII, while the leading capital stays.
    QTest::newRow("non-ASCII lowered") << QString::fromUtf8("/x/\u00c4\u00d6\u00dc.bin")
                                       << QString::fromUtf8("\u00c4\u00f6\u00fc");
    QTest::newRow("single character") << "/x/Q"
                                      << "Q";
    // The cut leaves nothing here, and the title stays empty instead of falling back to the name.
    QTest::newRow("period first") << "/x/.hidden"
                                  << "";
    // Cutting before the folder is dropped would give "x" here.
    QTest::newRow("period in the folder only") << "/x.y/Tool"
                                               << "Tool";
  }
  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(mirelund::ApplicationTitle(path), title);
  }

  // The text is the message with a period added after any character coded above the period.
  void boxShowsTheMessage_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter last") << "Stream write error"
                                 << "Stream write error.";
    QTest::newRow("period last") << "Done."
                                 << "Done.";
    // A comma is U+002C, just below the period's U+002E, so nothing is added; the slash, U+002F,
    // is just above it and gets one.
    QTest::newRow("comma last") << "a,"
                                << "a,";
    QTest::newRow("blank last") << "a "
                                << "a ";
    QTest::newRow("slash last") << "a/"
                                << "a/.";
    // The closing quote is U+0022, below the period, so a quoted message ends without one.
    QTest::newRow("quote last") << "\"x\""
                                << "\"x\"";
    QTest::newRow("markup stays text") << "<b>bold</b>"
                                       << "<b>bold</b>.";
    // There is no last character to test, and a box must still appear.
    QTest::newRow("empty") << ""
                           << "";
  }
  void boxShowsTheMessage() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QWidget owner;
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    SeenBox seen;
    CloseNextBox(&seen);
    mirelund::ShowEscapingErrors(&owner, [&] { throw mirelund::GenerationError(message.toStdString()); });
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    // This is the title that the row "relative" gives for a program called Error_Display_Tests.
    QCOMPARE(seen.title, QString("Error_display_tests"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.owner, &owner);
    QVERIFY(seen.applicationModal);
    QCOMPARE(seen.format, Qt::PlainText);
    QVERIFY(!seen.okHasIcon);
    QVERIFY(!(seen.flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(seen.flags & Qt::WindowMaximizeButtonHint));
    // Closing the box must leave the owner in use, neither hidden nor disabled.
    QVERIFY(owner.isVisible());
    QVERIFY(owner.isEnabled());
  }

  void anyStandardExceptionIsShown() {
    QWidget owner;
    owner.show();
    owner.activateWindow();
    SeenBox seen;
    CloseNextBox(&seen);
    // out_of_range comes from the standard library, so a handler for GenerationError alone would
    // miss it.
    mirelund::ShowEscapingErrors(&owner, [] { throw std::out_of_range("index out of range"); });
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QString("index out of range."));
  }

  void nothingIsShownWithoutAnError() {
    QWidget owner;
    owner.show();
    owner.activateWindow();
    bool ran = false;
    // No CloseNextBox is armed, as no box should open; a modal one would hold up the test here.
    mirelund::ShowEscapingErrors(&owner, [&] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }
};

QTEST_MAIN(ErrorDisplayTest)
#include "error_display_test.moc"
