/*
 * Tests the log view as assistive technology meets it: role and state, text by character, word,
 * sentence and line, caret and selection, edits, and character boxes on the screen. init() gives
 * each run a new view filled with kLines, and the tests reach it through Interface() and Text(),
 * which abort when there is nothing to return. Expected values come from offsets computed with
 * StartOf, from rows written by hand, and from Qt's default helpers run on the same text. Offsets
 * count UTF-16 units, and a break takes one.
 */
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTextBoundaryFinder>
#include <memory>

#include "app/qt/log_view.h"
#include "app/qt/log_view_accessible.h"

using mirelund::LogView;

// Lets the enum be a column of test data. The macro specialises a template, so it stands outside
// the unnamed namespace.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace {

// Lines of a log with an empty first and last line, a line of non-ASCII (a letter with a combining
// mark, CJK, a character outside the BMP) and a long one.
const QStringList kLines = {
    "",
    "Working in folder: /srv/drv/Configuration/",
    "Added 4 lines to ConfigSettings at 12. Done!",
    QString::fromUtf8("Zo\xC3\xAB's caf\x65\xCC\x81 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x8E\xB5 end"),
    "ERROR: Can't create SystemFunctions",
    "",
};

qsizetype StartOf(const QStringList& lines, int line) {
  qsizetype start = 0;
  for (int i = 0; i < line; ++i) start += lines[i].size() + 1;
  return start;
}

// Qt's own answers for a text, from QAccessibleTextInterface's default helpers.
class QtReference : public QAccessibleTextInterface {
 public:
  explicit QtReference(QString text) : text_(std::move(text)) {}
  // Only text() and characterCount() answer from the text. The other overrides are stubs that the
  // interface requires, for a text without caret, selection or geometry.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // The end is exclusive, while mid() takes a length.
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int*, int*) const override { return QString(); }

 private:
  QString text_;
};

// One answer of the text interface: the string and its half-open range [start, end). Equality
// needs all three, so the right word at a wrong offset fails.
struct Piece {
  QString text;
  int start;
  int end;
  bool operator==(const Piece& other) const { return text == other.text && start == other.start && end == other.end; }
};

// QCOMPARE finds this by overload to print a mismatch, for example as "cd" [3, 5); without it the
// report would not show the two values.
char* toString(const Piece& piece) {
  return QTest::toString(QString("\"%1\" [%2, %3)").arg(piece.text).arg(piece.start).arg(piece.end));
}

enum Which { kAt, kBefore, kAfter };

// Puts the three queries behind one call, so that a test can loop over them. start and end hold
// nothing until the interface writes them, which it has to do even when it finds no piece.
Piece Ask(QAccessibleTextInterface* text, Which which, int offset, QAccessible::TextBoundaryType type) {
  Piece piece;
  if (which == kAt) piece.text = text->textAtOffset(offset, type, &piece.start, &piece.end);
  if (which == kBefore) piece.text = text->textBeforeOffset(offset, type, &piece.start, &piece.end);
  if (which == kAfter) piece.text = text->textAfterOffset(offset, type, &piece.start, &piece.end);
  return piece;
}

// A null QString compares equal to an empty one, so the offsets alone tell "no piece" from an
// empty line such as {"", 0, 0}.
const Piece kNone{QString(), -1, -1};

}  // namespace

// Lets Piece be a column of test data; it has to follow the complete type.
Q_DECLARE_METATYPE(Piece)

// A view of a class of its own.
class OwnLogView : public LogView {
  Q_OBJECT
};

class LogViewAccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each data row, so a selection, an undo step or read-only
  // mode from one row cannot reach the next. The small fixed size matters to the test that
  // scrolls.
  void init() {
    view_ = std::make_unique<LogView>();
    view_->setAccessibleName("Log");
    view_->setPlainText(kLines.join(u'\n'));
    view_->resize(400, 200);
  }
  void cleanup() { view_.reset(); }

  void readsAsAnEditableMultiLineText() {
    mirelund::InstallLogViewAccessibility();  // again: changes nothing
    QAccessibleInterface* iface = Interface();
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QString("Log"));
    QCOMPARE(iface->text(QAccessible::Value), kLines.join(u'\n'));
    QVERIFY(iface->editableTextInterface() != nullptr);
    QCOMPARE(Text()->characterCount(), static_cast<int>(kLines.join(u'\n').size()));

    // A State is a copy of the moment it was asked for, which is why it is fetched again after
    // setReadOnly.
    QAccessible::State state = iface->state();
    QVERIFY(state.multiLine);
    QVERIFY(state.editable);
    QVERIFY(!state.readOnly);
    QVERIFY(state.focusable);
    // The view has not been shown yet, so it cannot have the focus; the check for the opposite
    // comes after it is shown and activated.
    QVERIFY(!state.focused);
    view_->setReadOnly(true);
    state = iface->state();
    QVERIFY(state.readOnly);
    QVERIFY(!state.editable);

    view_->show();
    view_->activateWindow();  // no window manager activates it under a bare X server
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    view_->setFocus();
    // The focus may arrive only once events are processed, so this retries instead of checking
    // once.
    QTRY_VERIFY(iface->state().focused);

    // Accessible interfaces are looked up by class name, and Q_OBJECT gives the subclass a name of
    // its own, so this checks that the lookup also finds its base class. Offset 2 of "a\nb" is the
    // start of "b".
    OwnLogView own;  // reads the same
    own.setPlainText("a\nb");
    QAccessibleInterface* ownIface = QAccessible::queryAccessibleInterface(&own);
    QVERIFY(ownIface && ownIface->textInterface());
    QCOMPARE(Ask(ownIface->textInterface(), kAt, 2, QAccessible::LineBoundary), (Piece{"b", 2, 3}));
  }

  // Each line reads back whole, without its break, at its first, a middle and its last offset.
  void everyLineReadsBackWhole_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("line");
    for (int line = 0; line < kLines.size(); ++line) {
      const int start = static_cast<int>(StartOf(kLines, line));
      const int end = start + static_cast<int>(kLines[line].size());
      const QByteArray name = "line " + QByteArray::number(line);
      QTest::newRow(name + " first") << start << line;
      QTest::newRow(name + " middle") << (start + end) / 2 << line;
      QTest::newRow(name + " last") << end << line;
    }
    // -1 means the end of the text, which lies on the last, empty line.
    QTest::newRow("end of text as -1") << -1 << static_cast<int>(kLines.size() - 1);
  }
  void everyLineReadsBackWhole() {
    QFETCH(int, offset);
    QFETCH(int, line);
    const int start = static_cast<int>(StartOf(kLines, line));
    const Piece whole{kLines[line], start, start + static_cast<int>(kLines[line].size())};
    QCOMPARE(Ask(Text(), kAt, offset, QAccessible::LineBoundary), whole);
    // The view's lines are its paragraphs, so both types must give the same piece.
    QCOMPARE(Ask(Text(), kAt, offset, QAccessible::ParagraphBoundary), whole);
    // With the caret at the same place, -2 must find the line that the plain offset found.
    view_->setCursorPosition(offset == -1 ? Text()->characterCount() : offset);
    QCOMPARE(Ask(Text(), kAt, -2, QAccessible::LineBoundary), whole);  // -2: at the caret

    // The attributes run over the whole line with its break; at the end, over the last character.
    const QString all = kLines.join(u'\n');
    const int count = static_cast<int>(all.size());
    const int position = qMin(offset == -1 ? count : offset, count - 1);
    int attrStart = 0;
    int attrEnd = 0;
    // There are no attributes to report, but the range must be filled in all the same.
    QCOMPARE(Text()->attributes(offset, &attrStart, &attrEnd), QString());
    QVERIFY(attrStart <= position && position < attrEnd);
    QVERIFY(attrStart == 0 || all[attrStart - 1] == u'\n');
    QVERIFY(attrEnd == count || all[attrEnd - 1] == u'\n');
    QVERIFY(!all.mid(attrStart, attrEnd - attrStart - 1).contains(u'\n'));
  }

  void linesBeforeAndAfterCrossTheBreaks_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("before");  // the line before, or -1 for none
    QTest::addColumn<int>("after");   // the line after, or -1 for none
    const int count = static_cast<int>(kLines.join(u'\n').size());
    const int second = static_cast<int>(StartOf(kLines, 2));
    QTest::newRow("start of the text") << 0 << -1 << 1;
    QTest::newRow("start of line 1") << 1 << 0 << 2;
    QTest::newRow("end of line 1, at its break") << second - 1 << 0 << 2;
    QTest::newRow("start of line 2") << second << 1 << 3;
    QTest::newRow("inside line 3") << static_cast<int>(StartOf(kLines, 3)) + 5 << 2 << 4;
    QTest::newRow("end of line 4") << count - 1 << 3 << 5;
    QTest::newRow("end of the text") << count << 4 << -1;
    QTest::newRow("-1, the end") << -1 << 4 << -1;
    // An offset outside the text finds nothing. It is not moved to the nearest end, as the caret
    // is in setCursorPosition.
    QTest::newRow("past the end") << count + 1 << -1 << -1;
    // -1 and -2 have meanings of their own, so -3 is the first negative offset without one.
    QTest::newRow("-3") << -3 << -1 << -1;
  }
  void linesBeforeAndAfterCrossTheBreaks() {
    QFETCH(int, offset);
    QFETCH(int, before);
    QFETCH(int, after);
    auto lineOrNone = [](int line) {
      if (line < 0) return kNone;
      const int start = static_cast<int>(StartOf(kLines, line));
      return Piece{kLines[line], start, start + static_cast<int>(kLines[line].size())};
    };
    QCOMPARE(Ask(Text(), kBefore, offset, QAccessible::LineBoundary), lineOrNone(before));
    QCOMPARE(Ask(Text(), kAfter, offset, QAccessible::LineBoundary), lineOrNone(after));
    QCOMPARE(Ask(Text(), kBefore, offset, QAccessible::ParagraphBoundary), lineOrNone(before));
    QCOMPARE(Ask(Text(), kAfter, offset, QAccessible::ParagraphBoundary), lineOrNone(after));
  }

  // Characters, words and sentences are what Qt's own helpers find in the same text.
  void piecesAreQtsOwn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    // The second text has double blanks and several sentences on one line; the third has breaks
    // after punctuation, an empty line and a break at its very end.
    const std::pair<const char*, QString> texts[] = {
        {"the log", kLines.join(u'\n')},
        {"one line", "Added  player count of 9 to DeviceDescription at 12.  Next one? Yes"},
        {"breaks after punctuation", "in /srv/drv/\n\n-- 4 lines --\nERROR: Can't create x.\nAdded 2. Next\n.\n"},
    };
    const std::pair<const char*, QAccessible::TextBoundaryType> types[] = {
        {"characters", QAccessible::CharBoundary},
        {"words", QAccessible::WordBoundary},
        {"sentences", QAccessible::SentenceBoundary},
        {"nothing", QAccessible::NoBoundary},
    };
    // Pairs every text with every type, 3 times 4, so 12 rows.
    for (const auto& [textName, text] : texts) {
      for (const auto& [typeName, type] : types) {
        QTest::newRow(QByteArray(typeName) + " of " + textName) << text << type;
      }
    }
  }
  void piecesAreQtsOwn() {
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, type);
    view_->setPlainText(text);
    // Reference and view get the same string. It breaks its lines with '\n' alone, so an offset
    // means the same place in both.
    QtReference reference(text);
    const int count = static_cast<int>(text.size());
    // A new finder stands at offset 0, so its reasons tell whether a word or sentence has an edge
    // there. For the character and whole-text types the finder is not used in the result, since
    // piece below is false for them.
    QTextBoundaryFinder finder(
        type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text);
    const bool startIsEdge =
        finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    // Goes one step beyond the text at both sides, to cover -1 for the end and an offset that is
    // out of range.
    for (int offset = -1; offset <= count + 1; ++offset) {
      for (Which which : {kAt, kBefore, kAfter}) {
        // count and -1 are two ways to name the same place and get the same treatment.
        const bool atEnd = offset == count || offset == -1;
        const bool piece = type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary;
        // Qt's helpers loop for ever at the end of the text, and at its start where no piece
        // starts there; the view gives no piece at the end and the first one at the start.
        if (which == kAt && piece && (atEnd || (offset == 0 && !startIsEdge))) continue;
        Piece expected = Ask(&reference, which, offset, type);
        if (expected.text.isEmpty()) expected = kNone;  // they report nothing as [-1, 0) at times
        // Before the end they skip what follows the last word; the view gives the piece that
        // textAtOffset gives for the last character.
        if (which == kBefore && atEnd && type != QAccessible::NoBoundary) expected = Ask(Text(), kAt, count - 1, type);
        // Where the expected piece was taken from the view itself, it is not left unchecked: the
        // loop compares that same answer with Qt's when it reaches count - 1.
        const Piece got = Ask(Text(), which, offset, type);
        // One row covers many offsets, and QCOMPARE prints only the pieces, so the offset and
        // direction are written out first.
        if (!(got == expected)) {
          qWarning("offset %d, %s", offset, which == kAt ? "at" : which == kBefore ? "before" : "after");
        }
        QCOMPARE(got, expected);
      }
    }
  }

  // Around a line break: a break is a character, a sentence takes its break with it, a word ends
  // before it, and what lies between words runs across it (empty lines too).
  void piecesAroundTheBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<Piece>("at");
    QTest::addColumn<Piece>("before");
    QTest::addColumn<Piece>("after");
    // By offset: "ab" [0, 2), a blank at 2, "cd" [3, 5), a break at 5, "ef" [6, 8), breaks at 8
    // and 9, "gh" [10, 12), the period at 12 and the end at 13.
    const QString words = "ab cd\nef\n\ngh.";
    const auto word = QAccessible::WordBoundary;
    QTest::newRow("word at the end of a line")
        << words << 3 << word << Piece{"cd", 3, 5} << Piece{" ", 2, 3} << Piece{"\n", 5, 6};
    QTest::newRow("word at a break") << words << 5 << word << Piece{"\n", 5, 6} << Piece{"cd", 3, 5}
                                     << Piece{"ef", 6, 8};
    QTest::newRow("word at a line's start")
        << words << 6 << word << Piece{"ef", 6, 8} << Piece{"\n", 5, 6} << Piece{"\n\n", 8, 10};
    // Offset 9 is the second of two breaks, yet the piece begins at 8: all that lies between "ef"
    // and "gh" is one piece.
    QTest::newRow("word at an empty line")
        << words << 9 << word << Piece{"\n\n", 8, 10} << Piece{"ef", 6, 8} << Piece{"gh", 10, 12};
    // Nothing starts at the end, but the period before it is still found.
    QTest::newRow("word at the end of the text") << words << 13 << word << kNone << Piece{".", 12, 13} << kNone;
    QTest::newRow("word at the first offset") << words << 0 << word << Piece{"ab", 0, 2} << kNone << Piece{" ", 2, 3};
    // Pins by hand the case that piecesAreQtsOwn skips: offset 0 where no word starts. The piece
    // runs up to the first word, at 3.
    QTest::newRow("word at a start that is none")
        << "-- ab" << 0 << word << Piece{"-- ", 0, 3} << kNone << Piece{"ab", 3, 5};
    const auto sentence = QAccessible::SentenceBoundary;
    // The blank after the period belongs to the first sentence, [0, 5); the second takes its break
    // and is [5, 9); "Three" is [9, 14).
    const QString sentences = "One. Two\nThree";
    QTest::newRow("sentence before a break")
        << sentences << 6 << sentence << Piece{"Two\n", 5, 9} << Piece{"One. ", 0, 5} << Piece{"Three", 9, 14};
    QTest::newRow("sentence after a break")
        << sentences << 9 << sentence << Piece{"Three", 9, 14} << Piece{"Two\n", 5, 9} << kNone;
    const auto character = QAccessible::CharBoundary;
    // The third character takes two units, so the offsets are 0 for "a", 1 for the break, [2, 4)
    // for the character, 4 for the last break and 5 for the end.
    const QString chars = QString::fromUtf8("a\n\xF0\x9F\x8E\xB5\n");
    QTest::newRow("character at a break") << chars << 1 << character << Piece{"\n", 1, 2} << Piece{"a", 0, 1}
                                          << Piece{QString::fromUtf8("\xF0\x9F\x8E\xB5"), 2, 4};
    // Offset 3 falls between the two halves; the answer must start at 2 and not split the pair.
    QTest::newRow("a surrogate pair is one character")
        << chars << 3 << character << Piece{QString::fromUtf8("\xF0\x9F\x8E\xB5"), 2, 4} << Piece{"\n", 1, 2}
        << Piece{"\n", 4, 5};
    QTest::newRow("character at the end") << chars << 5 << character << kNone << Piece{"\n", 4, 5} << kNone;
    QTest::newRow("an empty text has no character") << QString() << 0 << character << kNone << kNone << kNone;
    // An empty line within a text reads as {"", start, start}, but a text with no characters at
    // all gives no piece.
    QTest::newRow("an empty text has no line")
        << QString() << 0 << QAccessible::LineBoundary << kNone << kNone << kNone;
    // Without a boundary type the whole text is the one piece, so nothing can come before or after
    // it.
    QTest::newRow("the whole text") << words << 4 << QAccessible::NoBoundary << Piece{words, 0, 13} << kNone << kNone;
  }
  void piecesAroundTheBreaks() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(Piece, at);
    QFETCH(Piece, before);
    QFETCH(Piece, after);
    view_->setPlainText(text);
    QCOMPARE(Ask(Text(), kAt, offset, type), at);
    QCOMPARE(Ask(Text(), kBefore, offset, type), before);
    QCOMPARE(Ask(Text(), kAfter, offset, type), after);
  }

  void textRangesAreClampedToTheText() {
    const QString all = kLines.join(u'\n');
    const int count = static_cast<int>(all.size());
    QCOMPARE(Text()->text(0, count), all);
    // The second argument is an end, not a length, so [1, 8) has seven characters.
    QCOMPARE(Text()->text(1, 8), all.mid(1, 7));
    // As an end, -1 stands for the end of the text.
    QCOMPARE(Text()->text(0, -1), all);
    QCOMPARE(Text()->text(-5, count + 5), all);
    // A start behind the end gives an empty string; the two are not swapped.
    QCOMPARE(Text()->text(9, 3), QString());
  }

  void caretAndSelectionAreTheViews() {
    QAccessibleTextInterface* text = Text();
    QCOMPARE(text->selectionCount(), 0);
    // The first argument is the index of the selection, and 0 is the only one in use. The next is
    // the anchor and the last the caret.
    text->setSelection(0, 3, 10);
    QCOMPARE(view_->anchorPosition(), 3);
    QCOMPARE(view_->cursorPosition(), 10);
    QCOMPARE(text->cursorPosition(), 10);
    QCOMPARE(text->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(3, 10));
    QCOMPARE(text->text(start, end), view_->selectedText());

    view_->setSelection(20, 12);  // selected backwards in the view
    // The interface reports the range in ascending order, 12 to 20, while the caret stays at 12,
    // the end where the selecting stopped.
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(12, 20));
    QCOMPARE(text->cursorPosition(), 12);
    text->selection(1, &start, &end);  // there is one selection only
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 0));

    // Only the selection goes; the caret must not jump.
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(view_->cursorPosition(), 12);
    QVERIFY(!view_->hasSelection());

    // The direction is kept as given, anchor 5 and caret 1, and not sorted.
    text->addSelection(5, 1);
    QCOMPARE(view_->anchorPosition(), 5);
    QCOMPARE(view_->cursorPosition(), 1);
    // An anchor of 0 afterwards would mean that the index had been ignored.
    text->setSelection(1, 0, 2);  // no second selection to set
    QCOMPARE(view_->anchorPosition(), 5);

    text->setCursorPosition(7);
    QCOMPARE(view_->cursorPosition(), 7);
    QVERIFY(!view_->hasSelection());
    // -1 goes to the end, and a position past the text is brought back to it.
    text->setCursorPosition(-1);
    QCOMPARE(view_->cursorPosition(), view_->lines().size());
    text->setCursorPosition(100000);
    QCOMPARE(view_->cursorPosition(), view_->lines().size());
  }

  void editsAreTheUsersAndReadOnlyRefusesThem_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString all = kLines.join(u'\n');
    const int second = static_cast<int>(StartOf(kLines, 2));
    QTest::newRow("insert a line") << false << "insert" << second << second << "new line\n"
                                   << QString(all).insert(second, "new line\n");
    QTest::newRow("insert at -1, the end") << false << "insert" << -1 << -1 << "\nlast" << all + "\nlast";
    QTest::newRow("delete a word") << false << "delete" << second << second + 6 << "" << QString(all).remove(second, 6);
    QTest::newRow("delete a break") << false << "delete" << second - 1 << second << ""
                                    << QString(all).remove(second - 1, 1);
    QTest::newRow("replace") << false << "replace" << second << second + 5 << "Put"
                             << QString(all).replace(second, 5, "Put");
    // A range that runs backwards changes nothing.
    QTest::newRow("delete backwards") << false << "delete" << 9 << 3 << "" << all;
    // A range reaching past the text is refused as a whole, unlike in text(), which cuts it to
    // fit.
    QTest::newRow("delete past the end") << false << "delete" << 0 << 1000000 << "" << all;
    // -1 is accepted as the end, but other negative offsets are refused.
    QTest::newRow("insert before the start") << false << "insert" << -3 << -3 << "x" << all;
    QTest::newRow("read-only insert") << true << "insert" << 0 << 0 << "x" << all;
    QTest::newRow("read-only delete") << true << "delete" << 0 << 5 << "" << all;
    QTest::newRow("read-only replace") << true << "replace" << 0 << 5 << "y" << all;
  }
  void editsAreTheUsersAndReadOnlyRefusesThem() {
    QFETCH(bool, readOnly);
    QFETCH(QString, edit);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    view_->setReadOnly(readOnly);
    QAccessibleEditableTextInterface* editable = Interface()->editableTextInterface();
    if (edit == "insert") editable->insertText(start, text);
    if (edit == "delete") editable->deleteText(start, end);
    if (edit == "replace") editable->replaceText(start, end, text);
    QCOMPARE(view_->toPlainText(), expected);
    QCOMPARE(Text()->characterCount(), static_cast<int>(expected.size()));
    // The edit must move the line starts along with the text, so each line of the result is looked
    // up again at its new start.
    const QStringList lines = expected.split(u'\n');
    for (int line = 0; line < lines.size(); ++line) {
      const int lineStart = static_cast<int>(StartOf(lines, line));
      QCOMPARE(Ask(Text(), kAt, lineStart, QAccessible::LineBoundary).text, lines[line]);
    }
    const bool changed = expected != kLines.join(u'\n');
    // A refused edit must leave no undo step, and filling the view in init() must not have left
    // one either.
    QCOMPARE(view_->isUndoAvailable(), changed);
    if (changed) {
      // A single undo has to bring everything back, also for a replace, which both removes and
      // inserts.
      view_->undo();
      QCOMPARE(view_->toPlainText(), kLines.join(u'\n'));
    }
  }

  // The box of a character, in screen coordinates, holds the point that finds that character.
  void characterBoxesAndPointsAgree() {
    // Far more lines than a view 200 pixels high can show, so the later ones can be reached only
    // by scrolling.
    QStringList many;
    for (int i = 0; i < 200; ++i) many << QString("line %1 of the log").arg(i);
    view_->setPlainText(many.join(u'\n'));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QAccessibleTextInterface* text = Text();
    // The view measures boxes from its viewport's corner and the interface from the screen's; this
    // offset is the difference between them.
    const QPoint origin = view_->viewport()->mapToGlobal(QPoint(0, 0));
    for (int line : {0, 1, 120, 199}) {
      const int start = static_cast<int>(view_->lines().LineStart(line));
      text->scrollToSubstring(start, start + 4);
      QVERIFY(view_->firstVisibleLine() <= line);
      // Counts at least one visible line, so that the check still has meaning in a view too low
      // for a whole line.
      QVERIFY(line < view_->firstVisibleLine() + qMax(1, view_->visibleLineCount()));
      for (int offset = start; offset < start + 10; ++offset) {
        const QRect box = text->characterRect(offset);
        QVERIFY(!box.isEmpty());
        QCOMPARE(box, view_->characterRect(offset).translated(origin));
        QCOMPARE(text->offsetAtPoint(box.center()), offset);
        QCOMPARE(text->offsetAtPoint(box.topLeft()), offset);
        // Past the middle the nearest caret place is after the character; the character is still this one.
        QCOMPARE(text->offsetAtPoint(QPoint(box.right() - box.width() / 4, box.bottom())), offset);
      }
    }
    // No character is under a point outside the view, past the end of a line or below the last one.
    QCOMPARE(text->offsetAtPoint(origin - QPoint(5, 5)), -1);
    view_->setPlainText("two\nlines");
    // Offset 2 is the "o", the last character of the first line, which leaves empty space to its
    // right.
    const QRect o = text->characterRect(2);
    QCOMPARE(text->offsetAtPoint(o.center()), 2);
    QCOMPARE(text->offsetAtPoint(o.center() + QPoint(5 * o.width(), 0)), -1);
    // Three line heights below the first line is past the second and last one.
    const QPoint below = o.center() + QPoint(0, 3 * o.height());
    // Makes sure the point is still inside the viewport, so that the -1 below comes from the
    // missing line and not from leaving the view.
    QVERIFY(view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(below)));
    QCOMPARE(text->offsetAtPoint(below), -1);
    // An offset past the text has no box, so the rectangle is empty.
    QCOMPARE(text->characterRect(1000000), QRect());
  }

 private:
  // Qt keeps and owns the interface it returns for an object, so the tests must not delete it.
  QAccessibleInterface* Interface() {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view_.get());
    if (!iface) qFatal("no accessible interface for the log view");
    return iface;
  }
  QAccessibleTextInterface* Text() {
    // This belongs to the interface of the current view, so it must not be kept beyond cleanup().
    QAccessibleTextInterface* text = Interface()->textInterface();
    if (!text) qFatal("the log view has no text interface");
    return text;
  }

  std::unique_ptr<LogView> view_;
};

// Widgets, focus and screen positions need a QApplication, which this macro creates.
QTEST_MAIN(LogViewAccessibleTest)
#include "log_view_accessible_test.moc"
