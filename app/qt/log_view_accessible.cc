/*
 * Answers an assistive tool's questions about a log view and carries out its edits by calling the
 * view's own methods, holding no copy of the text or caret. Qt asks the installed factory for an
 * interface object, whose calls first turn a tool's offset into a view position. For characters,
 * words and sentences a short-lived boundary search then finds the piece at, before or after that
 * position, line by line, while whole lines come straight from the line buffer. One reporting
 * helper turns the range found into the text and offsets handed back.
 */
#include "app/qt/log_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "app/qt/log_lines.h"
#include "app/qt/log_view.h"

namespace mirelund {
namespace {

// [start, end) in the view's positions; no such piece of text when start is -1.
struct Span {
  qsizetype start = -1;
  qsizetype end = -1;
};

// The finder also stops at breaks that neither start nor end an item. Skipping those keeps the
// text between words in one piece: "a, b" gives "a", ", " and "b", although the finder stops after
// the comma too.
bool AtItemEdge(const QTextBoundaryFinder& finder) {
  return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// Where the characters, words or sentences of a text start and end: the boundaries that
// QTextBoundaryFinder finds over the whole text and gives a start or an end of an item, and the
// text's own start and end. They are found one line at a time: the finder breaks at every line
// break and looks no further than it.
class Edges {
 public:
  Edges(const LogLines& lines, QTextBoundaryFinder::BoundaryType type) : lines_(lines), type_(type) {}

  // The last edge at or before position (0 <= position <= size).
  qsizetype AtOrBefore(qsizetype position) const {
    int line = lines_.LineAt(position);
    qsizetype relative = position - lines_.LineStart(line);
    while (true) {
      const qsizetype length = lines_.Line(line).size();
      if (relative == length && EndIsEdge(line)) return lines_.LineEnd(line);
      const qsizetype inside = InsideAtOrBefore(line, relative);
      if (inside > 0) return lines_.LineStart(line) + inside;
      if (StartIsEdge(line)) return lines_.LineStart(line);
      --line;
      relative = lines_.Line(line).size();
    }
  }

  // The first edge after position (0 <= position < size).
  qsizetype After(qsizetype position) const {
    int line = lines_.LineAt(position);
    qsizetype relative = position - lines_.LineStart(line);
    while (true) {
      // At the break itself, relative equals the length: the line's end is then at position, not
      // after it, so the search goes on to the next line.
      if (relative < lines_.Line(line).size()) {
        const qsizetype inside = InsideAfter(line, relative);
        if (inside > 0) return lines_.LineStart(line) + inside;
        if (EndIsEdge(line)) return lines_.LineEnd(line);
      } else if (line == lines_.line_count() - 1) {
        // An empty last line has no word edge of its own, so the end of the text closes the piece:
        // in "ab\n" the edge after position 2 is 3.
        return lines_.size();
      }
      ++line;
      if (StartIsEdge(line)) return lines_.LineStart(line);
      relative = 0;
    }
  }

 private:
  // A finder over line; the last one made is kept, since a call asks about one line several times.
  QTextBoundaryFinder& Finder(int line) const {
    if (line != finder_line_) {
      const QStringView text = lines_.Line(line);
      finder_ = QTextBoundaryFinder(type_, text.data(), text.size());
      finder_line_ = line;
    }
    return finder_;
  }

  // Whether the start of line is an edge: after a break every character and sentence starts,
  // and a word where the line begins with one.
  bool StartIsEdge(int line) const {
    if (line == 0 || type_ != QTextBoundaryFinder::Word) return true;
    if (lines_.Line(line).isEmpty()) return false;
    QTextBoundaryFinder& finder = Finder(line);
    finder.setPosition(0);
    return AtItemEdge(finder);
  }

  // Whether the end of line, before its break, is an edge: a sentence takes the break with it, a
  // word ends there where the line ends with one.
  bool EndIsEdge(int line) const {
    if (line == lines_.line_count() - 1 || type_ == QTextBoundaryFinder::Grapheme) return true;
    if (type_ == QTextBoundaryFinder::Sentence || lines_.Line(line).isEmpty()) return false;
    QTextBoundaryFinder& finder = Finder(line);
    finder.setPosition(lines_.Line(line).size());
    return AtItemEdge(finder);
  }

  // The last edge strictly inside line at or before relative, or -1.
  qsizetype InsideAtOrBefore(int line, qsizetype relative) const {
    const qsizetype length = lines_.Line(line).size();
    if (relative <= 0 || length < 2) return -1;
    QTextBoundaryFinder& finder = Finder(line);
    // The line's end is left out because EndIsEdge() decides about it. The start position may be
    // in the middle of an item; the loop steps back from there.
    finder.setPosition(std::min(relative, length - 1));
    while (finder.position() > 0) {
      if (AtItemEdge(finder)) return finder.position();
      finder.toPreviousBoundary();
    }
    return -1;
  }

  // The first edge strictly inside line after relative (0 <= relative < its length), or -1.
  qsizetype InsideAfter(int line, qsizetype relative) const {
    const qsizetype length = lines_.Line(line).size();
    QTextBoundaryFinder& finder = Finder(line);
    finder.setPosition(relative);
    // toNextBoundary() gives -1 when no boundary is left. Reaching the line's end also stops the
    // search, as that place is for EndIsEdge() to judge.
    while (finder.toNextBoundary() > 0 && finder.position() < length) {
      if (AtItemEdge(finder)) return finder.position();
    }
    return -1;
  }

  const LogLines& lines_;
  QTextBoundaryFinder::BoundaryType type_;
  // Shared by the lookups, so each sets the position before reading it. The finder refers to the
  // line's characters without copying them, so an Edges must not be used after the text changes;
  // the accessible class makes a new one for each query.
  mutable QTextBoundaryFinder finder_;
  mutable int finder_line_ = -1;
};

// Offsets from a tool go through Resolved() where a bad one must be noticed and refused, and
// through Clamped() where it may be cut to the text.
class LogViewAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
 public:
  explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The caller casts the void pointer back to the interface it asked for, so it must be the
    // address of that base, which differs from this with several bases.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    if (view()->isReadOnly()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    return state;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return view()->toPlainText();
    return QAccessibleWidget::text(t);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // The view has one selection, at index 0. Its offsets are given in ascending order even when
    // the caret is before the anchor.
    if (selectionIndex != 0 || !view()->hasSelection()) return;
    *startOffset = Int(std::min(view()->anchorPosition(), view()->cursorPosition()));
    *endOffset = Int(std::max(view()->anchorPosition(), view()->cursorPosition()));
  }

  int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }

  // With room for one selection only, adding one replaces the current one.
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0 || !view()->hasSelection()) return;
    // Puts the anchor at the caret, so the selection goes but the caret stays.
    view()->setCursorPosition(view()->cursorPosition());
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    // The start becomes the anchor and the end the caret, so a start after the end makes a
    // backward selection.
    view()->setSelection(Clamped(startOffset), Clamped(endOffset));
  }

  int cursorPosition() const override { return Int(view()->cursorPosition()); }

  void setCursorPosition(int position) override { view()->setCursorPosition(Clamped(position)); }

  QString text(int startOffset, int endOffset) const override {
    const qsizetype start = Clamped(startOffset);
    const qsizetype end = Clamped(endOffset);
    if (start >= end) return QString();
    return lines().text().mid(start, end - start);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                           int* endOffset) const override {
    return Report(Before(Resolved(offset), type), startOffset, endOffset);
  }

  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset) const override {
    return Report(After(Resolved(offset), type), startOffset, endOffset);
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                       int* endOffset) const override {
    return Report(At(Resolved(offset), type), startOffset, endOffset);
  }

  int characterCount() const override { return Int(lines().size()); }

  QRect characterRect(int offset) const override {
    const qsizetype position = Resolved(offset);
    // The end of the text is allowed, since the caret can be there and a tool may want to follow
    // it.
    if (position < 0 || position > lines().size()) return QRect();
    const QRect box = view()->characterRect(position);
    return box.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // positionAt() gives a nearest position even for a point outside, so such points must be
    // turned away first.
    if (!view()->viewport()->rect().contains(local)) return -1;
    // The nearest caret place is after the character when the point is past its middle.
    const qsizetype nearest = view()->positionAt(local);
    // For a character at offset 4 and a point in its right half, nearest is 5, whose box does not
    // hold the point; 4 is tried next and matches. A point on no character gives -1.
    for (const qsizetype position : {nearest, nearest - 1}) {
      if (position >= 0 && position < lines().size() && view()->characterRect(position).contains(local)) {
        return Int(position);
      }
    }
    return -1;
  }

  void scrollToSubstring(int startIndex, int endIndex) override {
    // The start comes last so that it is the end left in view when the range is larger than the
    // view.
    view()->ensureVisible(Clamped(endIndex));
    view()->ensureVisible(Clamped(startIndex));
  }

  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    qsizetype position = Resolved(offset);
    if (position == lines().size()) --position;  // tools ask at the caret, which may be at the end
    if (position < 0 || position >= lines().size()) return Report(Span(), startOffset, endOffset);
    const int line = lines().LineAt(position);
    const bool last = line == lines().line_count() - 1;
    *startOffset = Int(lines().LineStart(line));
    *endOffset = Int(lines().LineEnd(line) + (last ? 0 : 1));
    // No attributes are reported, and the range takes in the line's break so that neighbouring
    // ranges meet: "ab\ncd" gives 0 to 3, then 3 to 5.
    return QString();
  }

  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }

  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

  void replaceText(int startOffset, int endOffset, const QString& text) override {
    // Both offsets are resolved before the selection moves, because -2 stands for the caret and
    // would change its meaning afterwards.
    const qsizetype start = Resolved(startOffset);
    const qsizetype end = Resolved(endOffset);
    // Refusals come before setSelection(), so a refused edit leaves the user's caret and selection
    // alone.
    if (view()->isReadOnly() || start < 0 || end > lines().size() || start > end) return;
    if (start == end && text.isEmpty()) return;
    view()->setSelection(start, end);
    view()->insertPlainText(text);
  }

 private:
  LogView* view() const { return static_cast<LogView*>(widget()); }
  const LogLines& lines() const { return view()->lines(); }

  static int Int(qsizetype value) {
    // The interface counts in int while the view counts in qsizetype; larger values stop at the
    // int maximum instead of turning negative.
    return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
  }

  // An offset as tools give it: -2 is the caret, -1 the end of the text.
  qsizetype Resolved(int offset) const {
    if (offset == -2) return view()->cursorPosition();
    if (offset == -1) return lines().size();
    // Other values pass unchecked, even negative ones or those past the end; the callers test the
    // range.
    return offset;
  }

  qsizetype Clamped(int offset) const { return std::clamp<qsizetype>(Resolved(offset), 0, lines().size()); }

  // No piece gives -1 for both offsets, whereas an empty line gives its real offsets with an empty
  // string.
  QString Report(Span span, int* startOffset, int* endOffset) const {
    *startOffset = span.start < 0 ? -1 : Int(span.start);
    *endOffset = span.start < 0 ? -1 : Int(span.end);
    if (span.start < 0) return QString();
    return lines().text().mid(span.start, span.end - span.start);
  }

  // Lines never wrap, so a line and a paragraph are the same.
  static bool IsLineType(QAccessible::TextBoundaryType type) {
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
  }

  static QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type) {
    switch (type) {
      case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
      case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
      // Lines and NoBoundary are dealt with before this is called, which leaves characters.
      default:
        return QTextBoundaryFinder::Grapheme;
    }
  }

  Span WholeLine(int line) const { return {lines().LineStart(line), lines().LineEnd(line)}; }

  // The character, word or sentence holding position (0 <= position < size()).
  static Span PieceAt(const Edges& edges, qsizetype position) {
    // No edge lies between start and position, so the next edge after start is past position and
    // the piece holds it.
    const qsizetype start = edges.AtOrBefore(position);
    return {start, edges.After(start)};
  }

  Span At(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (size == 0 || position < 0 || position > size) return Span();
    if (type == QAccessible::NoBoundary) return {0, size};
    if (IsLineType(type)) return WholeLine(lines().LineAt(position));
    // No character follows the end of the text, so only the line types have a piece there.
    if (position == size) return Span();
    return PieceAt(Edges(lines(), FinderType(type)), position);
  }

  Span Before(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (position <= 0 || position > size || type == QAccessible::NoBoundary) return Span();
    if (IsLineType(type)) {
      const int line = lines().LineAt(position);
      return line == 0 ? Span() : WholeLine(line - 1);
    }
    const Edges edges(lines(), FinderType(type));
    // The piece before ends where the one holding position starts. With words in "ab cd" and
    // position 4, end is 3 and the result is 2 to 3, the space; from position 1, end is 0 and
    // there is none.
    const qsizetype end = position == size ? size : edges.AtOrBefore(position);
    return end == 0 ? Span() : Span{edges.AtOrBefore(end - 1), end};
  }

  Span After(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (position < 0 || position >= size || type == QAccessible::NoBoundary) return Span();
    if (IsLineType(type)) {
      const int line = lines().LineAt(position);
      return line == lines().line_count() - 1 ? Span() : WholeLine(line + 1);
    }
    const Edges edges(lines(), FinderType(type));
    // The next piece starts where the one holding position ends: with words in "ab cd" and
    // position 1 that is 2, giving 2 to 3. A start at the end of the text means there is none.
    const qsizetype start = edges.After(edges.AtOrBefore(position));
    return start >= size ? Span() : Span{start, edges.After(start)};
  }
};

QAccessibleInterface* LogViewInterface(const QString& class_name, QObject* object) {
  // Qt offers the factory objects of every class; null leaves an object to the other factories. A
  // new interface is handed over to Qt, which owns it.
  if (class_name != QLatin1StringView(LogView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<LogView*>(object);
  return view ? new LogViewAccessible(view) : nullptr;
}

}  // namespace

// Qt keeps the interface it first makes for an object, so this must run before a tool asks about a
// view.
void InstallLogViewAccessibility() { QAccessible::installFactory(&LogViewInterface); }

}  // namespace mirelund
