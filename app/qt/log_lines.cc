/*
 * Keeps the log's text in one string together with the offsets at which its lines start, so that
 * the line of a position is found by binary search. Incoming text has its breaks made '\n' before
 * it enters text_, and starts_ is then brought up to date from those breaks. The length of the
 * longest line is carried along where an edit allows it; otherwise it is marked unknown and
 * LongestLine measures the lines on its next call.
 */
#include "app/qt/log_lines.h"

#include <algorithm>

namespace mirelund {

namespace {

// Calls found(i) for the offset i of each '\n' in text.
template <typename Found>
void ForEachBreak(QStringView text, Found found) {
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) found(at);
}

}  // namespace

LogLines::LogLines() : starts_{0} {}

QString LogLines::WithPlainBreaks(QStringView text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      plain += text[i];
    } else {
      plain += u'\n';
      // A "\r\n" is one break: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
  }
  return plain;
}

qsizetype LogLines::LineEnd(int line) const {
  const auto next = static_cast<std::size_t>(line) + 1;
  // A line ends one before the next start, where its '\n' is; the last line has no break and ends
  // with the text.
  return next < starts_.size() ? starts_[next] - 1 : text_.size();
}

QStringView LogLines::Line(int line) const {
  const qsizetype start = LineStart(line);
  return QStringView(text_).mid(start, LineEnd(line) - start);
}

int LogLines::LineAt(qsizetype position) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return static_cast<int>(after - starts_.begin()) - 1;
}

qsizetype LogLines::LongestLine() const {
  if (!longest_known_) {
    longest_ = 0;
    for (int line = 0; line < line_count(); ++line) longest_ = std::max(longest_, LineEnd(line) - LineStart(line));
    longest_known_ = true;
  }
  return longest_;
}

void LogLines::SetText(QStringView text) {
  text_.clear();
  // Must be reset before the text is indexed, since IndexFrom measures from the last start.
  starts_.assign(1, 0);
  longest_ = 0;
  longest_known_ = true;
  AppendRaw(text);
}

void LogLines::AppendLines(QStringView text) {
  text_.reserve(text_.size() + 1 + text.size());
  text_ += u'\n';
  // IndexFrom sees just the breaks in the appended text, so the line begun by the joining break is
  // entered here.
  starts_.push_back(text_.size());
  AppendRaw(text);
}

void LogLines::SetText(QString&& text) {
  if (text.contains(u'\r')) {
    SetText(QStringView(text));
    return;
  }
  text_ = std::move(text);
  starts_.assign(1, 0);
  longest_ = 0;
  longest_known_ = true;
  IndexFrom(0);
}

void LogLines::AppendRaw(QStringView text) {
  if (text.contains(u'\r')) {
    const QString plain = WithPlainBreaks(text);
    // Recurses once at most, as plain holds no '\r'.
    AppendRaw(plain);
    return;
  }
  const qsizetype base = text_.size();
  text_.append(text);
  IndexFrom(base);
}

void LogLines::IndexFrom(qsizetype offset) {
  ForEachBreak(QStringView(text_).mid(offset), [&](qsizetype at) {
    // Measured before the push, while starts_.back() is still the start of the line this break
    // ends. Appending "cd\ne" to "ab" gives 2 + 2 - 0 = 4, and the next line starts at 5.
    if (longest_known_) longest_ = std::max(longest_, offset + at - starts_.back());
    starts_.push_back(offset + at + 1);
  });
  if (longest_known_) longest_ = std::max(longest_, text_.size() - starts_.back());
}

void LogLines::Replace(qsizetype from, qsizetype to, QStringView with) {
  // with may be a view into this text, which the edit moves.
  const bool inside = with.data() >= text_.constData() && with.data() < text_.constData() + text_.size();
  const bool breaks_to_read = with.contains(u'\r');
  const QString copy = breaks_to_read ? WithPlainBreaks(with) : inside ? with.toString() : QString();
  const QStringView inserted = breaks_to_read || inside ? QStringView(copy) : with;

  std::vector<qsizetype> new_starts;
  ForEachBreak(inserted, [&](qsizetype at) { new_starts.push_back(from + at + 1); });
  const qsizetype delta = inserted.size() - (to - from);
  // The longest line stays known unless the edit shortens or splits a line of that length.
  if (longest_known_ && (from != to || !new_starts.empty())) {
    for (int line = LineAt(from), last = LineAt(to); line <= last && longest_known_; ++line) {
      longest_known_ = LineEnd(line) - LineStart(line) < longest_;
    }
  }

  // A break at p starts a line at p + 1, so removing the characters from from up to to drops the
  // starts above from and up to to. In "ab\ncd", replacing 1 to 4 drops the start at 3.
  const auto first_gone = std::upper_bound(starts_.begin(), starts_.end(), from);
  const auto after_gone = std::upper_bound(first_gone, starts_.end(), to);
  auto at = starts_.erase(first_gone, after_gone);
  at = starts_.insert(at, new_starts.begin(), new_starts.end()) + static_cast<std::ptrdiff_t>(new_starts.size());
  // Lines after the edit keep their content and move by the difference in length.
  for (; at != starts_.end(); ++at) *at += delta;
  text_.replace(from, to - from, inserted.data(), inserted.size());

  if (longest_known_) {
    const int first = LineAt(from);
    // The edit leaves its result on the line of from and on one more line for each inserted break;
    // no other line can have grown.
    for (int line = first; line <= first + static_cast<int>(new_starts.size()); ++line) {
      longest_ = std::max(longest_, LineEnd(line) - LineStart(line));
    }
  }
}

}  // namespace mirelund
