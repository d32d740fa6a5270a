/*
 * Tests a text store that answers questions about lines and offsets while its text is set,
 * appended to and replaced. Apart from the long-text test, the tests compare through
 * ExpectConsistent, which works out every line anew from a plain QString and holds the store's
 * answers against it. The store turns each kind of break into a single '\n', so expected strings
 * are written that way or passed through Plain.
 */
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <algorithm>

#include "app/qt/log_lines.h"

using mirelund::LogLines;

namespace {

// The pair has to go first: replacing '\r' first would turn "a\r\nb" into "a\n\nb", one line too
// many.
QString Plain(QString text) { return text.replace("\r\n", "\n").replace('\r', '\n'); }

// Checks every line, start, end and the longest line against text split at its breaks.
void ExpectConsistent(const LogLines& lines, const QString& expected) {
  // A failing QCOMPARE leaves this helper only; the calling test is marked as failed but runs on.
  QCOMPARE(lines.text(), expected);
  const QStringList split = expected.split(u'\n');
  QCOMPARE(lines.line_count(), split.size());
  qsizetype start = 0;
  qsizetype longest = 0;
  for (int i = 0; i < split.size(); ++i) {
    QCOMPARE(lines.LineStart(i), start);
    QCOMPARE(lines.LineEnd(i), start + split[i].size());
    QCOMPARE(lines.Line(i).toString(), split[i]);
    QCOMPARE(lines.LineAt(start), i);
    QCOMPARE(lines.LineAt(start + split[i].size()), i);  // the caret before the break
    longest = std::max(longest, split[i].size());
    start += split[i].size() + 1;
  }
  QCOMPARE(lines.LongestLine(), longest);
}

}  // namespace

class LogLinesTest : public QObject {
  Q_OBJECT

 private slots:
  void setTextSplitsAtEveryKindOfBreak_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // An empty text has one empty line, not zero lines, just as split() gives one empty piece.
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("one line") << "abc" << QStringList{"abc"};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("break only") << "\n" << QStringList{"", ""};
    QTest::newRow("empty first and last") << "\nmiddle\n" << QStringList{"", "middle", ""};
    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("CR LF twice") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // The first CR stands alone and the other two characters are a pair: two breaks, so three
    // lines.
    QTest::newRow("CR then CR LF") << "\r\r\n" << QStringList{"", "", ""};
    // LF before CR is no pair, so it makes two breaks.
    QTest::newRow("LF CR") << "a\n\rb" << QStringList{"a", "", "b"};
    // Lengths count UTF-16 units, so the last character, four bytes in UTF-8, adds two.
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xC3\xA9t\xC3\xA9\n\xF0\x9F\x8E\xB5")
                               << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x8E\xB5")};
  }
  void setTextSplitsAtEveryKindOfBreak() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    LogLines log;
    log.SetText(QStringView(text));
    ExpectConsistent(log, lines.join(u'\n'));
    LogLines taken;
    // Sets a two-line text first, so that lines left over from it would show after the second
    // SetText, which also takes a QString instead of a view.
    taken.SetText(u"earlier\ntext");
    taken.SetText(QString(text));
    ExpectConsistent(taken, lines.join(u'\n'));
  }

  void appendedLinesFollowABreak() {
    LogLines log;
    log.AppendLines(u"first");
    ExpectConsistent(log, "\nfirst");  // an empty text is one empty line, which stays
    log.SetText(u"a");
    log.AppendLines(u"b\r\nc");
    // Each append puts a break in front, even for an empty string: "a\nb\nc" becomes "a\nb\nc\n",
    // and the next append adds another break before its x's.
    log.AppendLines(u"");
    log.AppendLines(QString(300, u'x'));
    ExpectConsistent(log, "a\nb\nc\n\n" + QString(300, u'x'));
  }

  void aLongTextKeepsEveryLine() {
    QString text;
    // Every seventh line ends in CR LF, so the raw text is longer than the stored one and offsets
    // counted in it would drift.
    for (int i = 0; i < 300'000; ++i) text += QString::number(i) + (i % 7 == 0 ? "\r\n" : "\n");
    LogLines log;
    log.SetText(u"start");
    log.AppendLines(text);
    // "start", 300,000 numbers and the empty line after the last break make 300,002. Line n holds
    // the number n - 1.
    QCOMPARE(log.line_count(), 300'002);
    QCOMPARE(log.Line(1).toString(), QString("0"));
    QCOMPARE(log.Line(300'000).toString(), QString("299999"));
    QCOMPARE(log.Line(300'001).toString(), QString());
    QCOMPARE(log.LineAt(log.size()), 300'001);
    QCOMPARE(log.LongestLine(), 6);
  }

  void replaceMovesLinesAndBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("with");
    QTest::newRow("type into a line") << "ab\ncd" << 1 << 1 << "x";
    QTest::newRow("split a line") << "ab\ncd" << 1 << 1 << "\n";
    // Offset 2 is the break itself; removing [2, 3) leaves "abcd".
    QTest::newRow("join two lines") << "ab\ncd" << 2 << 3 << "";
    // Keeps the first "a" and the last "h", so four lines shrink to one, "ah".
    QTest::newRow("delete across lines") << "ab\ncd\nef\ngh" << 1 << 10 << "";
    // "a" and "f" remain around the new text, giving "a1\n2\n3\nf". The pair counts as one
    // character once stored.
    QTest::newRow("replace across lines by lines") << "ab\ncd\nef" << 1 << 7 << "1\r\n2\r3\n";
    QTest::newRow("at the very start") << "ab\ncd" << 0 << 0 << "\n\n";
    QTest::newRow("at the very end") << "ab\ncd" << 5 << 5 << "\nlast";
    QTest::newRow("everything") << "ab\ncd" << 0 << 5 << "";
    // Leaves "a\nxy": the longest line is now the other one, with 2, so the old maximum of 6 must
    // be given up.
    QTest::newRow("shorten the longest line") << "abcdef\nxy" << 1 << 6 << "";
    QTest::newRow("split the longest line") << "abcdef\nxy" << 3 << 3 << "\n";
    // Here the maximum stays 3, because "abc" still has that length.
    QTest::newRow("shorten a line as long as the longest") << "abc\nxyz" << 4 << 5 << "";
    QTest::newRow("empty text") << "" << 0 << 0 << "new";
    QTest::newRow("the break after the last line but one") << "a\n\nb" << 1 << 2 << "";
  }
  void replaceMovesLinesAndBreaks() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, with);
    LogLines log;
    log.SetText(text);
    log.Replace(from, to, with);
    // The offsets apply to the stored text. They fit the raw one too, because the rows' texts use
    // '\n' alone.
    ExpectConsistent(log, QString(text).replace(from, to - from, Plain(with)));
  }

  // A view into the text itself, as an edit that copies part of the text elsewhere passes it.
  void replaceTakesAPieceOfItsOwnText() {
    LogLines log;
    log.SetText(u"one\ntwo\nthree");
    // This view points into the buffer that Replace is about to change, so its characters must be
    // taken before any move.
    const QStringView two = log.Line(1);
    log.Replace(0, 0, two);
    ExpectConsistent(log, "twoone\ntwo\nthree");
    // The first edit may have moved the buffer, so a fresh view is taken instead of using two
    // again.
    log.Replace(3, log.size(), log.Line(0).mid(0, 3));
    ExpectConsistent(log, "twotwo");
  }

  // Random edits with breaks of every kind, against a plain string edited the same way.
  void randomEditsAgreeWithAPlainString() {
    // A fixed seed gives the same edits on each run, so a failure can be repeated.
    QRandomGenerator random(19);
    const QStringList pieces = {"", "a", "\n", "\r\n", "\r", "xyz\n", "\n\n", "long line of text", "\r\r\n"};
    LogLines log;
    QString expected;
    for (int round = 0; round < 2000; ++round) {
      const qsizetype size = expected.size();
      // bounded() leaves out its limit; the + 1 lets from reach the end of the text and lets a
      // range be 12 long. With an empty text both ends are 0.
      const qsizetype from = random.bounded(size + 1);
      const qsizetype to = from + random.bounded(std::min<qsizetype>(size - from, 12) + 1);
      const QString with = pieces[random.bounded(pieces.size())];
      switch (random.bounded(8)) {
        case 0:
          log.AppendLines(with);
          expected += "\n" + Plain(with);
          break;
        case 1:
          // Starting over needs case 1 on a round divisible by 97. Otherwise the case falls
          // through to a replace, so long runs of edits build on one text.
          if (round % 97 == 0) {
            log.SetText(with);
            expected = Plain(with);
            break;
          }
          [[fallthrough]];
        default:
          log.Replace(from, to, with);
          expected.replace(from, to - from, Plain(with));
      }
      ExpectConsistent(log, expected);
    }
  }
};

// The store needs no application object, so the test runs without one.
QTEST_APPLESS_MAIN(LogLinesTest)
#include "log_lines_test.moc"
