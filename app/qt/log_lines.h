#ifndef MIRELUND_APP_QT_LOG_LINES_H_
#define MIRELUND_APP_QT_LOG_LINES_H_

#include <QString>
#include <QStringView>
#include <vector>

namespace mirelund {

// The text of a log view: its lines joined by '\n' in one buffer, with where each line starts.
// A position is an offset into that text, a line break counting as one character; it runs from 0
// to size(). There is always at least one line: an empty text is one empty line.
class LogLines {
 public:
  LogLines();

  // The whole text, lines joined by '\n'.
  const QString& text() const { return text_; }
  qsizetype size() const { return text_.size(); }
  bool empty() const { return text_.isEmpty(); }

  // The number of lines, at least 1.
  int line_count() const { return static_cast<int>(starts_.size()); }

  // Where line (0 to line_count() - 1) starts, and where it ends, before its line break.
  qsizetype LineStart(int line) const { return starts_[static_cast<std::size_t>(line)]; }
  qsizetype LineEnd(int line) const;
  QStringView Line(int line) const;

  // The line holding position; a position just after a line break is on the next line.
  int LineAt(qsizetype position) const;

  // The length in characters of the longest line.
  qsizetype LongestLine() const;

  // text with every "\r\n" and lone '\r' made '\n', as the lines keep it.
  static QString WithPlainBreaks(QStringView text);

  // Replaces the whole text; a "\r\n" or a lone '\r' in it is a line break as '\n' is.
  void SetText(QStringView text);
  // The same, taking text's characters over without copying them when it holds no '\r'.
  void SetText(QString&& text);

  // Puts text after a line break at the end, so that its lines become the last ones (breaks read as
  // by SetText).
  void AppendLines(QStringView text);

  // Replaces the characters from from to to (0 <= from <= to <= size()) by with (breaks read as by
  // SetText); the positions after to move by the difference.
  void Replace(qsizetype from, qsizetype to, QStringView with);

 private:
  // Appends text, its breaks made '\n', to the end of text_, and the starts of the lines it begins.
  void AppendRaw(QStringView text);
  // Adds the starts of the lines that the breaks of text_ from offset begin.
  void IndexFrom(qsizetype offset);

  QString text_;
  std::vector<qsizetype> starts_;  // ascending; starts_[0] == 0
  mutable qsizetype longest_ = 0;
  mutable bool longest_known_ = true;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_LOG_LINES_H_
