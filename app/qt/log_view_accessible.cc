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

bool AtItemEdge(const QTextBoundaryFinder& finder) {
  return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// The character, word or sentence of line that holds relative (0 <= relative < line.size()), as
// [start, end) within the line: from the nearest edge of an item at or before it to the next one.
Span PieceOfLine(QStringView line, QTextBoundaryFinder::BoundaryType type, qsizetype relative) {
  QTextBoundaryFinder finder(type, line.data(), line.size());
  finder.setPosition(relative);
  while (finder.position() > 0 && !AtItemEdge(finder)) finder.toPreviousBoundary();
  Span piece{finder.position(), line.size()};
  while (finder.toNextBoundary() >= 0 && finder.position() < line.size()) {
    if (AtItemEdge(finder)) {
      piece.end = finder.position();
      break;
    }
  }
  return piece;
}

class LogViewAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
 public:
  explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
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
    if (selectionIndex != 0 || !view()->hasSelection()) return;
    *startOffset = Int(std::min(view()->anchorPosition(), view()->cursorPosition()));
    *endOffset = Int(std::max(view()->anchorPosition(), view()->cursorPosition()));
  }

  int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }

  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0 || !view()->hasSelection()) return;
    view()->setCursorPosition(view()->cursorPosition());
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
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
    if (position < 0 || position > lines().size()) return QRect();
    const QRect box = view()->characterRect(position);
    return box.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local)) return -1;
    // The nearest caret place is after the character when the point is past its middle.
    const qsizetype nearest = view()->positionAt(local);
    for (const qsizetype position : {nearest, nearest - 1}) {
      if (position >= 0 && position < lines().size() && view()->characterRect(position).contains(local)) {
        return Int(position);
      }
    }
    return -1;
  }

  void scrollToSubstring(int startIndex, int endIndex) override {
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
    return QString();
  }

  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }

  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

  void replaceText(int startOffset, int endOffset, const QString& text) override {
    const qsizetype start = Resolved(startOffset);
    const qsizetype end = Resolved(endOffset);
    if (view()->isReadOnly() || start < 0 || end > lines().size() || start > end) return;
    if (start == end && text.isEmpty()) return;
    view()->setSelection(start, end);
    view()->insertPlainText(text);
  }

 private:
  LogView* view() const { return static_cast<LogView*>(widget()); }
  const LogLines& lines() const { return view()->lines(); }

  static int Int(qsizetype value) {
    return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
  }

  // An offset as tools give it: -2 is the caret, -1 the end of the text.
  qsizetype Resolved(int offset) const {
    if (offset == -2) return view()->cursorPosition();
    if (offset == -1) return lines().size();
    return offset;
  }

  qsizetype Clamped(int offset) const { return std::clamp<qsizetype>(Resolved(offset), 0, lines().size()); }

  QString Report(Span span, int* startOffset, int* endOffset) const {
    *startOffset = span.start < 0 ? -1 : Int(span.start);
    *endOffset = span.start < 0 ? -1 : Int(span.end);
    if (span.start < 0) return QString();
    return lines().text().mid(span.start, span.end - span.start);
  }

  static bool IsLineType(QAccessible::TextBoundaryType type) {
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
  }

  static QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type) {
    switch (type) {
      case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
      case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
      default:
        return QTextBoundaryFinder::Grapheme;
    }
  }

  Span WholeLine(int line) const { return {lines().LineStart(line), lines().LineEnd(line)}; }

  // The character, word or sentence holding position (0 <= position < size()); a line break is
  // one of each on its own.
  Span PieceAt(qsizetype position, QAccessible::TextBoundaryType type) const {
    const int line = lines().LineAt(position);
    const qsizetype start = lines().LineStart(line);
    if (position == lines().LineEnd(line)) return {position, position + 1};
    const Span piece = PieceOfLine(lines().Line(line), FinderType(type), position - start);
    return {start + piece.start, start + piece.end};
  }

  // The character, word or sentence that ends at end (0 < end <= size(), the start of one).
  Span PieceEndingAt(qsizetype end, QAccessible::TextBoundaryType type) const {
    const int line = lines().LineAt(end);
    if (end == lines().LineStart(line)) return {end - 1, end};
    return PieceAt(end - 1, type);
  }

  Span At(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (size == 0 || position < 0 || position > size) return Span();
    if (type == QAccessible::NoBoundary) return {0, size};
    if (IsLineType(type)) return WholeLine(lines().LineAt(position));
    if (position == size) return Span();
    return PieceAt(position, type);
  }

  Span Before(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (position <= 0 || position > size || type == QAccessible::NoBoundary) return Span();
    if (IsLineType(type)) {
      const int line = lines().LineAt(position);
      return line == 0 ? Span() : WholeLine(line - 1);
    }
    const qsizetype start = position == size ? size : PieceAt(position, type).start;
    return start == 0 ? Span() : PieceEndingAt(start, type);
  }

  Span After(qsizetype position, QAccessible::TextBoundaryType type) const {
    const qsizetype size = lines().size();
    if (position < 0 || position >= size || type == QAccessible::NoBoundary) return Span();
    if (IsLineType(type)) {
      const int line = lines().LineAt(position);
      return line == lines().line_count() - 1 ? Span() : WholeLine(line + 1);
    }
    const qsizetype end = PieceAt(position, type).end;
    return end >= size ? Span() : PieceAt(end, type);
  }
};

QAccessibleInterface* LogViewInterface(const QString& class_name, QObject* object) {
  if (class_name != QLatin1StringView(LogView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<LogView*>(object);
  return view ? new LogViewAccessible(view) : nullptr;
}

}  // namespace

void InstallLogViewAccessibility() { QAccessible::installFactory(&LogViewInterface); }

}  // namespace mirelund
