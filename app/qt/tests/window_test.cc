/*
 * Drives the whole main window, TfrmMain, through simulated input and checks its layout, fonts,
 * focus order, folder field, log and error box. For a run, most expected logs come from
 * EngineLines, which calls the engine directly on the same folder with the count the window should
 * have used. The tests share one temporary folder, which cleanup() empties and makes anew after
 * destroying the form, while init() builds a new form. Some steps block in a modal dialog, so the
 * code that answers the dialog must be scheduled before the click or key that opens it.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QTimer>
#include <QFontInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/count_box.h"
#include "app/qt/Frm_MainVCL.h"
#include "app/qt/fonts.h"
#include "app/qt/tests/message_box_probe.h"
#include "app/testing/window_cases.h"
#include "blocks/outputs.h"
#include "engine/platform/file_system.h"
#include "engine/testing/os_faults.h"

using mirelund::testing::FileHold;
using mirelund::testing::Hold;

namespace {

int beeps = 0;
void CountBeep() { ++beeps; }

// The lines a run gives to its log.
class RecordingLog : public mirelund::LogSink {
 public:
  void Clear() override { lines.clear(); }
  void Log(const std::string& Msg) override { lines << QString::fromStdString(Msg); }
  QStringList lines;
};

// The run is a real one: it reads the templates in the folder and writes its outputs there. Tests
// that check whether the window's own run wrote a file should therefore look before calling this.
QStringList EngineLines(const QString& folder, int players) {
  RecordingLog log;
  mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), log};
  mirelund::GenerateOutputs(ctx, folder.toStdString(), [players] { return players; });
  return log.lines;
}

QStringList LogLines(const TfrmMain& form) {
  const QString text = form.memoLog->toPlainText();
  // Splitting an empty string would give a list of one empty line, which would not equal the empty
  // list of a run that logged nothing.
  return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed check in here marks the test as failed but returns from this helper only, so the
  // calling test carries on.
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so a comparison with expected bytes then fails by
  // itself.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The CRLF line ends are deliberate input: aRealRunWritesTheEnginesLines expects them unchanged in
// the output.
const QByteArray kQvTemplate = "<device>\r\n  <players>%PLAYER_COUNT%</players>\r\n</device>\r\n";

// The player count a run filled into the QV device description, from its log line.
int CountSeenByRun(const TfrmMain& form) {
  // The trailing "at 1" picks the QV file's line; the RTI file's line ends in "at 0". The optional
  // minus sign lets a count below zero be read back as well.
  static const QRegularExpression added("^Added player count of (-?\\d+) to DeviceDescription at 1$");
  for (const QString& line : LogLines(form)) {
    const QRegularExpressionMatch match = added.match(line);
    if (match.hasMatch()) return match.captured(1).toInt();
  }
  // No such line was logged, for example because no run took place. No valid count is negative.
  return -1;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { mirelund::SetBeepFunction(&CountBeep); }

  void init() {
    // The folder is made once, with the test object. If that failed, no test could write its
    // templates.
    QVERIFY(folder_.isValid());
    form_ = std::make_unique<TfrmMain>();
    form_->show();
    form_->activateWindow();  // no window manager activates it under a bare X server
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    beeps = 0;
  }

  void cleanup() {
    // The form goes first, so no window is left using the folder while it is being emptied. The
    // folder is then made again because the tests keep using the same path.
    form_.reset();
    QDir(folder_.path()).removeRecursively();
    QDir().mkpath(folder_.path());
  }

  void startsAsDesigned() {
    TfrmMain& f = *form_;
    QCOMPARE(f.windowTitle(), QString("Mirelund"));
    QCOMPARE(f.size(), QSize(672, 760));
    QVERIFY(f.isWindow());
    QVERIFY(!f.isMaximized() && !f.isMinimized());
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(f.windowFlags() & Qt::WindowSystemMenuHint);
    // No minimum and Qt's largest maximum: the user may size the window freely.
    QCOMPARE(f.minimumSize(), QSize(0, 0));
    QCOMPARE(f.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(f.autoFillBackground());
    QCOMPARE(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));

    QCOMPARE(f.lblFolder->text(), QString("Template (and destination) Folder"));
    QCOMPARE(f.txtFolder->text(),
             QString("P:\\Tarnwell\\Software\\Orvanta_Generation2\\3rd Party Drivers\\RTI v2.0\\Music "
                     "Server\\Source\\Configuration"));
    QCOMPARE(f.btnFolder->text(), QString("..."));
    QCOMPARE(f.speNumberOfPlayers->text(), QString("9"));
    QCOMPARE(f.speNumberOfPlayers->Value(), 9);
    QCOMPARE(f.btnGenerate->text(), QString("Generate"));
    QCOMPARE(f.memoLog->toPlainText(), QString());
    QVERIFY(!f.memoLog->isReadOnly());
    QCOMPARE(f.memoLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.memoLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(f.memoLog->horizontalScrollBar()->isVisible());
    QVERIFY(f.memoLog->verticalScrollBar()->isVisible());
    QVERIFY(!f.btnGenerate->isDefault());
    QVERIFY(!f.btnFolder->isDefault());

    for (QWidget* w : std::initializer_list<QWidget*>{f.lblFolder, f.txtFolder, f.btnFolder, f.speNumberOfPlayers,
                                                      f.btnGenerate}) {
      QCOMPARE(QFontInfo(w->font()).pixelSize(), 11);  // -11: the characters' height
    }
    // +11: the cell's height, as the Windows window reads it: the largest characters whose cell fits.
    QFont log = f.memoLog->font();
    QVERIFY(QFontMetrics(log).height() <= 11);
    // One pixel larger must overflow the 11-pixel cell. Together with the check above, this pins
    // the font to the largest size that fits rather than to any small one.
    log.setPixelSize(QFontInfo(log).pixelSize() + 1);
    QVERIFY(QFontMetrics(log).height() > 11);
    QVERIFY(QFontInfo(f.memoLog->font()).fixedPitch());
    QCOMPARE(f.lblFolder->buddy(), f.txtFolder);
    QCOMPARE(f.speNumberOfPlayers->accessibleName(), QString("Number of players"));
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(f.speNumberOfPlayers);
    QVERIFY(count != nullptr && count->valueInterface() != nullptr);
    // Assistive tools must see the same number and limits as the user: 9 at the start, within 1 to
    // 100. The upper limit is also what a typed 250 is brought down to in the tests below.
    QCOMPARE(count->valueInterface()->currentValue().toInt(), 9);
    QCOMPARE(count->valueInterface()->minimumValue().toInt(), 1);
    QCOMPARE(count->valueInterface()->maximumValue().toInt(), 100);
    QCOMPARE(f.memoLog->accessibleName(), QString("Log"));
    QVERIFY(!f.windowIcon().isNull());
    QCOMPARE(f.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // The label must be at least as wide as its text needs, or a wider font would cut it off.
    QVERIFY(f.lblFolder->width() >= f.lblFolder->sizeHint().width());
  }

  void standInFontsAreInstalledOnes_data() {
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("chosen");
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The first two names are not installed, so the third is chosen although the fourth is
    // installed too.
    QTest::newRow("first installed") << QStringList{"No Such Face", "Other Face", "DejaVu Sans Mono", "DejaVu Sans"}
                                     << true << "DejaVu Sans Mono";
    // The name matches without regard to case, and the font keeps the spelling that was asked for.
    QTest::newRow("any letter case") << QStringList{"dejavu sans", "", "", ""} << false << "dejavu sans";
    QTest::newRow("none installed, fixed") << QStringList{"No Such Face", "", "", ""} << true << fixed;
    QTest::newRow("none installed") << QStringList{"No Such Face", "", "", ""} << false << general;
  }
  void standInFontsAreInstalledOnes() {
    QFETCH(QStringList, wanted);
    QFETCH(bool, fixed);
    QFETCH(QString, chosen);
    // Two rows name DejaVu faces as installed, so on a machine without them the outcome would say
    // nothing about the choice.
    if (!QFontDatabase::families().contains("DejaVu Sans Mono")) QSKIP("needs the DejaVu fonts");
    std::vector<std::string> names;
    for (const QString& name : wanted) names.push_back(name.toStdString());
    const mirelund::FontDesign design{names[0], -11, {names[1], names[2], names[3]}};
    QCOMPARE(mirelund::DesignedFont(design, fixed ? QFont::Monospace : QFont::SansSerif).family(), chosen);
  }

  void longLogLinesScrollSideways() {
    form_->Log(std::string(400, 'x'));
    QCOMPARE(form_->memoLog->lineCount(), 1);  // no word wrap
    QVERIFY(form_->memoLog->horizontalScrollBar()->maximum() > 0);
  }

  // Where each control is at the designed size and after the client area changed by (dw, dh).
  void anchoredEdgesFollowTheClientArea_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("change");
    QTest::addColumn<QRect>("expected");
    for (const mirelund::testing::AnchorCase& c : mirelund::testing::kAnchorCases) {
      // The pointer is later printed with %s and turned into a QString, both of which read up to a
      // terminating zero, so the design names must end in one.
      const char* name = mirelund::Design(c.id).name.data();
      for (const mirelund::Size& d : mirelund::testing::kResizes) {
        const mirelund::Rect r = mirelund::testing::ExpectedPlace(c, d, 96);
        QTest::addRow("%s %+d %+d", name, d.width, d.height)
            << QString(name) << QSize(d.width, d.height) << QRect(r.left, r.top, r.width, r.height);
      }
    }
  }
  void anchoredEdgesFollowTheClientArea() {
    QFETCH(QString, control);
    QFETCH(QSize, change);
    QFETCH(QRect, expected);
    auto* w = form_->findChild<QWidget*>(control);
    QVERIFY(w != nullptr);
    if (control == "lblFolder" && w->sizeHint().width() > 162) {
      expected.setWidth(w->sizeHint().width());  // a wider stand-in font widens the label
    }
    form_->resize(QSize(672, 760) + change);
    // The window system may apply a resize later, so the size is awaited before any geometry is
    // compared.
    QTRY_COMPARE(form_->size(), QSize(672, 760) + change);
    QCOMPARE(w->geometry(), expected);
    form_->resize(672, 760);
    QTRY_COMPARE(form_->size(), QSize(672, 760));
    // Back at the designed size, only btnFolder should have shifted sideways. If the window had
    // grown by 100, its expected left edge included that 100, which is taken off again here. The
    // other controls' top left corners are the same at both sizes.
    QCOMPARE(w->geometry().topLeft(), expected.topLeft() - QPoint(control == "btnFolder" ? change.width() : 0, 0));
  }

  void firstFocusIsTheWholeFolderText() {
    QCOMPARE(QApplication::focusWidget(), form_->txtFolder);
    QCOMPARE(form_->txtFolder->selectedText(), form_->txtFolder->text());
  }

  void tabFollowsTheTabOrder() {
    TfrmMain& f = *form_;
    // Starts with the control after the folder field, which has the focus first, and ends with
    // that field, so the loop also covers the wrap from the last control to the first.
    const QList<QWidget*> order = {f.btnFolder, f.speNumberOfPlayers, f.memoLog, f.btnGenerate, f.txtFolder};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(f.memoLog->toPlainText(), QString());  // Tab moved on instead of typing into the log
    // The focus is now on the last entry, so the walk back starts with the one before it,
    // btnGenerate, and ends at btnFolder.
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), *it);
    }
  }

  void generateStartsARunOnlyFromItself_data() {
    QTest::addColumn<int>("row");
    int row = 0;
    for (const auto& c : mirelund::testing::kGenerateKeyCases) QTest::newRow(c.name) << row++;
  }
  void generateStartsARunOnlyFromItself() {
    QFETCH(int, row);
    const auto& c = mirelund::testing::kGenerateKeyCases[row];
    const bool runs = c.runs;
    form_->memoLog->setPlainText("before");
    auto* target = form_->findChild<QWidget*>(QString::fromUtf8(mirelund::Design(c.focus).name.data()));
    QVERIFY(target != nullptr);
    target->setFocus(Qt::TabFocusReason);
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
    // The key's enum value is used as an index, so the array above must keep the enum's order.
    QTest::keyClick(target, keys[static_cast<int>(c.key)]);
    const QStringList expected = runs ? EngineLines(form_->txtFolder->text(), 9) : QStringList();
    if (runs) {
      QCOMPARE(LogLines(*form_), expected);
      QCOMPARE(QApplication::focusWidget(), form_->btnGenerate);
    } else {
      const QString log = form_->memoLog->toPlainText();
      // Looks for the old text instead of comparing the whole log, because a key pressed while the
      // log has the focus may type into it.
      QVERIFY(log.contains("before"));
      QVERIFY(!log.contains("Working in folder"));
    }
  }

  void aClickStartsARunOnRelease() {
    form_->memoLog->setPlainText("before");
    form_->speNumberOfPlayers->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form_->speNumberOfPlayers, "250");
    QTest::mousePress(form_->btnGenerate, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form_->btnGenerate);
    // Pressing the button already moves the focus, and leaving the box brings 250 down to 100. The
    // count is thus settled before the release starts the run.
    QCOMPARE(form_->speNumberOfPlayers->text(), QString("100"));
    QCOMPARE(LogLines(*form_), QStringList{"before"});
    QTest::mouseRelease(form_->btnGenerate, Qt::LeftButton);
    QCOMPARE(LogLines(*form_), EngineLines(form_->txtFolder->text(), 9));
  }

  void releasingOutsideGenerateStartsNoRun() {
    form_->memoLog->setPlainText("before");
    QTest::mousePress(form_->btnGenerate, Qt::LeftButton);
    // A pressed button keeps getting the mouse events until the release, wherever the pointer is.
    // Sending the release to the button with a position outside it imitates that.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-40, -40),
                        form_->btnGenerate->mapToGlobal(QPointF(-40, -40)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form_->btnGenerate, &release);
    QCOMPARE(LogLines(*form_), QStringList{"before"});
  }

  // "..." opens the folder chooser in the field's folder; choosing puts the folder's path into the
  // field, Cancel leaves it, and the focus goes back to the field either way.
  void theFolderButtonChoosesAFolder() {
    TfrmMain& f = *form_;
    QDir(folder_.path()).mkpath("chosen");
    const QString chosen = QDir(folder_.path()).absoluteFilePath("chosen");
    // The blanks around the path check that the chooser opens in the trimmed folder.
    f.txtFolder->setText("  " + folder_.path() + "  ");
    QString started_in;
    for (const bool choose : {true, false}) {
      // The key press below does not return until the chooser closes, so the answer is queued
      // first and runs inside the chooser's own event loop.
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        started_in = dialog->directory().absolutePath();
        if (choose) {
          dialog->setDirectory(chosen);
          // QFileDialog makes accept() protected, while it is public in QDialog. The call is
          // virtual, so the file dialog's version still runs.
          static_cast<QDialog*>(dialog)->accept();
        } else {
          dialog->reject();
        }
      });
      f.btnFolder->setFocus(Qt::TabFocusReason);
      QTest::keyClick(f.btnFolder, Qt::Key_Space);
      // The first pass starts in the folder typed into the field. The second starts in "chosen",
      // which the first pass put there, and Cancel then leaves it in place.
      QCOMPARE(started_in, choose ? QDir(folder_.path()).absolutePath() : chosen);
      QCOMPARE(f.txtFolder->text(), chosen);
      QTRY_COMPARE(QApplication::focusWidget(), f.txtFolder);
      QCOMPARE(f.memoLog->toPlainText(), QString());
    }
  }

  // A paste into the folder field ends at the pasted text's first line break.
  void aPasteIntoTheFolderFieldEndsAtALineBreak() {
    TfrmMain& f = *form_;
    f.txtFolder->setFocus(Qt::TabFocusReason);
    f.txtFolder->setText("ab");
    // With the cursor between "a" and "b", the paste of "/tmp/x" gives "a/tmp/xb" and leaves the
    // cursor before the "b". The menu's paste below goes in at that point, giving
    // "a/tmp/x/tmp/xb".
    f.txtFolder->setCursorPosition(1);
    QGuiApplication::clipboard()->setText("/tmp/x\r\nmore\n");
    QTest::keyClick(f.txtFolder, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.txtFolder->text(), QString("a/tmp/xb"));
    // The caller owns the returned menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(f.txtFolder->ContextMenu());
    const QList<QAction*> actions = menu->actions();
    // Compares only the start of the text, since Qt may append the shortcut to the name of a menu
    // entry.
    const auto paste = std::find_if(actions.begin(), actions.end(),
                                    [](QAction* a) { return a->text().startsWith(QLineEdit::tr("&Paste")); });
    QVERIFY(paste != actions.end());
    (*paste)->trigger();
    QCOMPARE(f.txtFolder->text(), QString("a/tmp/x/tmp/xb"));
  }

  // A run whose folder another run holds says so over the window, which keeps painting; Cancel ends
  // it with nothing written, and otherwise it runs once the folder is free.
  void aRunWaitsForAnotherRunInItsFolder_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("the other run ends") << false;
  }
  void aRunWaitsForAnotherRunInItsFolder() {
    QFETCH(bool, cancel);
    TfrmMain& f = *form_;
    const QString folder = folder_.path();
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    // The test plays the other run by holding the folder itself, so the window's run finds it
    // taken.
    std::unique_ptr<mirelund::FolderHold> other = mirelund::RealFileSystem().TryHoldFolder(folder.toStdString());
    QVERIFY(other != nullptr);
    f.txtFolder->setText(folder);
    QString said;
    QStringList log_meanwhile;
    bool window_enabled = true;
    QTimer poll;
    poll.setInterval(20);
    // The click on Generate blocks while the run waits, so this timer does its work inside that
    // wait: it notes what is shown and then either cancels or frees the folder.
    connect(&poll, &QTimer::timeout, [&] {
      auto* wait = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (wait == nullptr || !wait->isVisible()) return;
      poll.stop();
      said = wait->labelText();
      log_meanwhile = LogLines(f);
      window_enabled = QApplication::activeModalWidget() == &f;
      if (cancel) {
        QPushButton* button = wait->findChild<QPushButton*>();
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QString("Cancel"));
        QTest::mouseClick(button, Qt::LeftButton);
      } else {
        // Letting go of the hold is what allows the waiting run to go on.
        other.reset();
      }
    });
    poll.start();
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    // Needed if the waiting dialog never appeared, since the timer would then still be running.
    poll.stop();
    QCOMPARE(said, "Waiting for another run in " + folder + "/");
    QCOMPARE(log_meanwhile, QStringList{"Working in folder: " + folder + "/"});
    QVERIFY(!window_enabled);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Must come before the next line, where EngineLines would write this very file. In the
    // cancelled row the engine is not called at all, as the test still holds the folder.
    QCOMPARE(QFile::exists(folder_.filePath("0_DeviceDescription_QV.xml")), !cancel);
    QCOMPARE(LogLines(f), cancel ? QStringList{"Working in folder: " + folder + "/"} : EngineLines(folder, 9));
    QTRY_COMPARE(QApplication::focusWidget(), f.btnGenerate);
  }

  // The count a run uses after the box's text was typed or pasted and Generate was clicked.
  void everyRunSeesACountInRange_data() {
    QTest::addColumn<int>("row");
    int row = 0;
    for (const auto& c : mirelund::testing::kRunCountCases) QTest::newRow(c.name) << row++;
  }
  void everyRunSeesACountInRange() {
    QFETCH(int, row);
    const auto& c = mirelund::testing::kRunCountCases[row];
    const QString entry = c.entry;
    // The template holds one placeholder, so the run logs the count it filled in and
    // CountSeenByRun can read it back.
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    TfrmMain& f = *form_;
    f.txtFolder->setText(folder_.path());
    QTest::mouseClick(f.speNumberOfPlayers, Qt::LeftButton, {}, QPoint(8, 11));
    f.speNumberOfPlayers->selectAll();
    QTest::keyClick(f.speNumberOfPlayers, Qt::Key_Backspace);
    if (c.paste) {
      QGuiApplication::clipboard()->setText(entry);
      QTest::keyClick(f.speNumberOfPlayers, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(f.speNumberOfPlayers, entry);
    }
    // The click takes the focus from the box before the run starts, so the entry is settled by the
    // time the count is read.
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    QCOMPARE(CountSeenByRun(f), c.seen);
    QCOMPARE(f.speNumberOfPlayers->text(), QString(c.shown));
    QCOMPARE(beeps, c.beeps);
  }

  void fromTheKeyboardTheCountIsInRangeToo() {
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    TfrmMain& f = *form_;
    f.txtFolder->setText(folder_.path());
    f.speNumberOfPlayers->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.speNumberOfPlayers, "250");
    // Goes from the box to the log and from there to Generate. Leaving the box by Tab must bring
    // 250 down to 100, just as a mouse click elsewhere does.
    QTest::keyClick(f.speNumberOfPlayers, Qt::Key_Tab);
    QTest::keyClick(f.memoLog, Qt::Key_Tab);
    QTest::keyClick(f.btnGenerate, Qt::Key_Space);
    QCOMPARE(CountSeenByRun(f), 100);
  }

  void aRealRunWritesTheEnginesLines() {
    const QString folder = folder_.path();
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    WriteFile(folder_.filePath("Template_0_DeviceDescription_RTI.xml"),
              "%PLAYER_COUNT% and %PLAYER_COUNT%\n%player_count%\n");
    TfrmMain& f = *form_;
    // The log line checked below shows the path without these blanks, so the window trims what it
    // passes on.
    f.txtFolder->setText("  " + folder + "  ");
    f.speNumberOfPlayers->setFocus(Qt::TabFocusReason);
    f.speNumberOfPlayers->selectAll();
    QTest::keyClicks(f.speNumberOfPlayers, "4");
    f.memoLog->setPlainText("typed by the user");
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);

    const QStringList first = LogLines(f);
    QCOMPARE(first, EngineLines(folder, 4));
    QCOMPARE(first.front(), "Working in folder: " + folder + "/");
    QVERIFY(first.contains("Added player count of 4 to DeviceDescription at 1"));
    QVERIFY(first.contains("Added player count of 4 to DeviceDescription at 0"));
    // The folder holds only the two DeviceDescription templates, so this error belongs to the
    // expected log.
    QVERIFY(first.contains("ERROR: Can't create SystemEvents"));
    QCOMPARE(ReadFile(folder_.filePath("0_DeviceDescription_QV.xml")),
             QByteArray("<device>\r\n  <players>4</players>\r\n</device>\r\n"));
    QCOMPARE(QApplication::focusWidget(), f.btnGenerate);

    QTest::keyClick(f.btnGenerate, Qt::Key_Tab, Qt::ShiftModifier);
    f.speNumberOfPlayers->setFocus(Qt::TabFocusReason);
    // One step up from 4, so the second run must use 5.
    QTest::keyClick(f.speNumberOfPlayers, Qt::Key_Up);
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    const QStringList second = LogLines(f);
    QCOMPARE(second, EngineLines(folder, 5));
    QVERIFY(!second.contains("Added player count of 4 to DeviceDescription at 1"));
    // A single heading line shows that the second run replaced the first run's log instead of
    // adding to it.
    QCOMPARE(second.count("Working in folder: " + folder + "/"), 1);
  }

  // A long log arrives in one update, a line of the view per line, and reads back line for line.
  void aLongLogIsTheEnginesLines() {
    QByteArray qv;
    // Each of the 300 placeholders gives a log line of its own, which takes the log past 300
    // lines.
    for (int i = 0; i < 300; ++i) qv += "<p>%PLAYER_COUNT%</p>\r\n";
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), qv);
    TfrmMain& f = *form_;
    f.txtFolder->setText(folder_.path());
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    const QStringList lines = LogLines(f);
    QCOMPARE(lines, EngineLines(folder_.path(), 9));
    QVERIFY(lines.size() > 300);
    QCOMPARE(f.memoLog->lineCount(), lines.size());  // a line of the log is a line of the view
    f.memoLog->setFocus(Qt::TabFocusReason);
    f.memoLog->setCursorPosition(f.memoLog->lines().LineStart(150));
    QTest::keyClick(f.memoLog, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(f.memoLog->selectedText(), lines[150]);

    // A triple-click on a line selects that line, and only it.
    const int shown = f.memoLog->firstVisibleLine() + 3;
    // Aims two characters into a line that is surely in view, so the point lies on text and not on
    // the margin.
    const QPoint on = f.memoLog->characterRect(f.memoLog->lines().LineStart(shown) + 2).center();
    QTest::mouseDClick(f.memoLog->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    // A further click at the same point, straight after a double-click, is what makes a
    // triple-click.
    QTest::mouseClick(f.memoLog->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QCOMPARE(f.memoLog->selectedText(), lines[shown]);

    // The scroll bar counts lines: its middle shows the middle line.
    QScrollBar* bar = f.memoLog->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCOMPARE(f.memoLog->firstVisibleLine(), bar->maximum() / 2);
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    QCOMPARE(LogLines(f), lines);
  }

  void aMissingFolderIsReported() {
    // The folder "gone" is never created, so the run must stop after its heading with this one
    // error.
    form_->txtFolder->setText(folder_.filePath("gone"));
    QTest::mouseClick(form_->btnGenerate, Qt::LeftButton);
    QCOMPARE(LogLines(*form_),
             QStringList({"Working in folder: " + folder_.filePath("gone") + "/", "ERROR: Folder not found"}));
  }

  // A template that exists but cannot be read ends the run in the error box.
  void anEscapingErrorIsShownAndTheWindowGoesOn_data() {
    QTest::addColumn<bool>("heldForWriting");
    QTest::addColumn<QByteArray>("rtiTemplate");
    QTest::addColumn<QString>("expectedText");
    // The error box names the file by its absolute path, so the expected text is built from the
    // same path.
    const QString rti = QDir(folder_.path()).absoluteFilePath("Template_0_DeviceDescription_RTI.xml");
    QTest::newRow("held open for writing")
        << true << QByteArray("%PLAYER_COUNT%\n")
        << "Cannot open file \"" + rti + "\". " + QString::fromStdString(mirelund::testing::SystemReason(EAGAIN)) + ".";
    // The file starts with a UTF-8 byte order mark, but the byte C3 on its second line must be
    // followed by a continuation byte, and "(" is not one. Decoding therefore fails partway
    // through.
    QTest::newRow("not decodable") << false << QByteArray("\xEF\xBB\xBFok\n\xC3(\n")
                                   << "No mapping for the Unicode character exists in the target multi-byte code page.";
  }
  void anEscapingErrorIsShownAndTheWindowGoesOn() {
    QFETCH(bool, heldForWriting);
    QFETCH(QByteArray, rtiTemplate);
    QFETCH(QString, expectedText);
    const QString folder = folder_.path();
    const QString rti = folder_.filePath("Template_0_DeviceDescription_RTI.xml");
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    WriteFile(rti, rtiTemplate);
    WriteFile(folder_.filePath("Template_1_ConfigSettings.xml"), "<INSERT_PLAYER_LIST/>\n");
    // The hold lasts until it is reset near the end of the test, so the template stays locked
    // throughout the first run.
    auto hold = heldForWriting ? std::make_unique<FileHold>(rti.toStdString(), Hold::kWrite) : nullptr;
    if (hold) QVERIFY2(hold->held(), hold->failure().c_str());

    TfrmMain& f = *form_;
    f.txtFolder->setText(folder);
    SeenBox seen;
    QStringList logWhileOpen;
    // Set up before the click, which returns only after the box has been closed. The callback
    // copies the log while the box is still open.
    CloseNextBox(&seen, [&] { logWhileOpen = LogLines(f); });
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);

    QVERIFY(seen.shown);
    QCOMPARE(seen.text, expectedText);
    QCOMPARE(seen.title, QString("window_tests"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.owner, &f);
    // The QV file comes first and succeeds; the error strikes at the RTI template, so nothing may
    // be logged after these two lines, neither while the box is open nor later.
    const QStringList before = {"Working in folder: " + folder + "/",
                                "Added player count of 9 to DeviceDescription at 1"};
    QCOMPARE(logWhileOpen, before);
    QCOMPARE(LogLines(f), before);
    QVERIFY(QFile::exists(folder_.filePath("0_DeviceDescription_QV.xml")));
    QVERIFY(!QFile::exists(folder_.filePath("0_DeviceDescription_RTI.xml")));
    // Its template is present, so its absence shows that the run ended at the error and did not
    // skip to the next file.
    QVERIFY(!QFile::exists(folder_.filePath("1_ConfigSettings.xml")));
    QVERIFY(f.isVisible() && f.isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // This asks which control the window remembers as focused, which holds even while the window
    // is inactive. The next check needs the window active again after the box closes, so it
    // retries.
    QCOMPARE(f.focusWidget(), f.btnGenerate);
    QTRY_COMPARE(QApplication::focusWidget(), f.btnGenerate);

    // The template is released and given readable content, so in both rows the same window can now
    // complete a run.
    hold.reset();
    WriteFile(rti, "%PLAYER_COUNT%\n");
    QTest::keyClick(f.btnGenerate, Qt::Key_Space);
    QCOMPARE(LogLines(f), EngineLines(folder, 9));
    QVERIFY(QFile::exists(folder_.filePath("1_ConfigSettings.xml")));
  }

  // A screen reader reads the run's log line by line: line N of the run is line N of the log.
  void aScreenReaderReadsTheLogLineByLine() {
    WriteFile(folder_.filePath("Template_0_DeviceDescription_QV.xml"), kQvTemplate);
    WriteFile(folder_.filePath("Template_1_ConfigSettings.xml"), "<settings>\n<INSERT_PLAYER_LIST/>\n</settings>\n");
    TfrmMain& f = *form_;
    f.txtFolder->setText(folder_.path());
    QTest::mouseClick(f.btnGenerate, Qt::LeftButton);
    const QStringList lines = EngineLines(folder_.path(), 9);
    QVERIFY(lines.size() > 3);

    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(f.memoLog);
    QVERIFY(log != nullptr && log->textInterface() != nullptr);
    QCOMPARE(log->text(QAccessible::Name), QString("Log"));
    QAccessibleTextInterface* text = log->textInterface();
    int start = 0;
    for (int n = 0; n < lines.size(); ++n) {
      // Offsets count one character for each line break. With lines "abc" and "de", the first
      // spans 0 to 3 and the second 4 to 6.
      const int end = start + static_cast<int>(lines[n].size());
      int lineStart = -1;
      int lineEnd = -1;
      // The end offset is the position of the line break, and it must still be reported as part of
      // this line, not the next.
      for (int offset : {start, (start + end) / 2, end}) {
        QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &lineStart, &lineEnd), lines[n]);
        QCOMPARE(lineStart, start);
        QCOMPARE(lineEnd, end);
      }
      const QString next = text->textAfterOffset(start, QAccessible::LineBoundary, &lineStart, &lineEnd);
      // After the last line there is nothing to read, which the interface reports as an empty
      // string with a start of -1.
      QCOMPARE(next, n + 1 < lines.size() ? lines[n + 1] : QString());
      QCOMPARE(lineStart, n + 1 < lines.size() ? end + 1 : -1);
      start = end + 1;
    }
    // The loop has stepped over a line break after the last line, which the text does not have.
    // For "abc" and "de", start ends at 7 and the text has 6 characters.
    QCOMPARE(text->characterCount(), start - 1);
  }

 private:
  // Declared before the form, so it is destroyed after it and the folder outlasts any window still
  // open.
  QTemporaryDir folder_;
  std::unique_ptr<TfrmMain> form_;
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
