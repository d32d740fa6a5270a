/*
 * Shows and edits a log line by line in a scroll area, laying out just the lines it needs. Keys,
 * mouse, input methods, the clipboard and drops change the text through Edit, which records an
 * undo step, calls Apply and then MoveSelection. MoveSelection sets anchor_ and cursor_, scrolls
 * if asked and informs accessibility, the input method and the signals' receivers. After a change
 * to lines_ or the font, cached_line_ must be set to -1 before the next layout is asked for.
 * goal_x_ holds the x that vertical moves aim at, or -1 when there is none.
 */
#include "app/qt/log_view.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/qt/log_view_accessible.h"

namespace mirelund {

namespace {

constexpr int kMargin = 4;          // between the frame and the text, as in a text box
constexpr int kDragScrollMs = 50;   // how often a drag outside the view scrolls it
constexpr qreal kLineWidth = 1e6;  // wider than any line is laid out, so that none wraps

// text as the lines keep it.
QString PlainBreaks(QStringView text) {
  return text.contains(u'\r') ? LogLines::WithPlainBreaks(text) : text.toString();
}

// Typed text that may go into the text: no control characters (Tab, Enter, Escape, Backspace...).
bool Typeable(const QString& text) {
  // Keys that produce no text, such as Shift alone, arrive with an empty string.
  if (text.isEmpty()) return false;
  return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

enum class Move {
  kNextCharacter, kPreviousCharacter, kNextWord, kPreviousWord, kNextLine, kPreviousLine,
  kNextPage, kPreviousPage, kLineStart, kLineEnd, kTextStart, kTextEnd,
};

// One movement with its two keys: move takes the caret there, select extends the selection to the
// same place.
struct MoveKey {
  QKeySequence::StandardKey move;
  QKeySequence::StandardKey select;
  Move where;
};

// Lines do not wrap, so the start and end of a block are those of the line.
constexpr MoveKey kMoveKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::kNextCharacter},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::kPreviousCharacter},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::kNextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::kPreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::kNextLine},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::kPreviousLine},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::kNextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::kPreviousPage},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::kLineStart},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::kLineEnd},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Move::kLineStart},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, Move::kLineEnd},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::kTextStart},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::kTextEnd},
};

// The keys IsStandardKey accepts besides the moves. Each needs a branch in HandleStandardKey,
// except Backspace, which keyPressEvent handles.
constexpr QKeySequence::StandardKey kEditKeys[] = {
    QKeySequence::SelectAll,         QKeySequence::Copy,          QKeySequence::Cut,
    QKeySequence::Paste,             QKeySequence::Undo,          QKeySequence::Redo,
    QKeySequence::Delete,            QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,   QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator,
    QKeySequence::Backspace,
};

QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without this attribute Qt sends the widget no input method events.
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  InstallLogViewAccessibility();
  UpdateScrollBars();
}

// Destroying layout_cache_ needs QTextLayout as a complete type, which it is here.
LogView::~LogView() = default;

bool LogView::AccessibilityActive() const { return QAccessible::isActive(); }

void LogView::SendAccessibleEvent(QAccessibleEvent* event) { QAccessible::updateAccessibility(event); }

void LogView::setPlainText(const QString& text) {
  // Taken before the text is replaced, for the update event below; the copy is skipped when no
  // assistive tool listens.
  const QString old = AccessibilityActive() ? lines_.text() : QString();
  if (!preedit_.isEmpty()) {  // what was being composed belonged to the text replaced
    preedit_.clear();
    QGuiApplication::inputMethod()->reset();
  }
  // The temporary picks the overload that takes a QString over; a '\r' in the text makes that one
  // build a new string.
  lines_.SetText(QString(text));  // shares the characters
  cached_line_ = -1;
  // Undo and redo steps hold offsets into the old text, so they go with it.
  undo_.clear();
  redo_.clear();
  // UpdateScrollBars can just raise widest_, so it starts again from 0 for the new text.
  widest_ = 0;
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (AccessibilityActive()) {
    QAccessibleTextUpdateEvent update(this, 0, old, lines_.text());
    SendAccessibleEvent(&update);
  }
  emit textChanged();
  goal_x_ = -1;
  // No scrolling is asked for, as both bars have just been set to 0, where the caret is.
  MoveSelection(0, 0, false);
}

// Works on a read-only view too, since it goes past Edit. The undo steps stay valid: text added at
// the end shifts none of the offsets they hold.
void LogView::appendLines(QStringView text) {
  const qsizetype at = lines_.size();
  lines_.AppendLines(text);
  cached_line_ = -1;
  UpdateScrollBars();
  viewport()->update();
  if (AccessibilityActive()) {
    // at is the old end, so the reported insertion begins with the joining line break.
    QAccessibleTextInsertEvent insert(this, static_cast<int>(at), lines_.text().mid(at));
    SendAccessibleEvent(&insert);
  }
  emit textChanged();
  goal_x_ = -1;
  // The caret goes to the end and the view follows it to the newest line; a selection is given up.
  MoveSelection(lines_.size(), lines_.size(), true);
}

void LogView::clear() { setPlainText(QString()); }

void LogView::setReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  // Text typed before and after the switch does not join into one undo step.
  typing_ = false;
  // Makes the input method ask again whether the view takes input.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void LogView::setSelection(qsizetype anchor, qsizetype position) {
  goal_x_ = -1;
  MoveSelection(anchor, position, true);
}

QString LogView::selectedText() const {
  // The anchor may lie after the caret, as in a selection made backwards.
  const qsizetype from = std::min(anchor_, cursor_);
  return lines_.text().mid(from, std::max(anchor_, cursor_) - from);
}

// The vertical bar counts lines, not pixels, so its value is a line number.
int LogView::firstVisibleLine() const { return verticalScrollBar()->value(); }

// At least 1, so that a page move still advances in a view lower than one line.
int LogView::visibleLineCount() const { return std::max(1, viewport()->height() / lineHeight()); }

// At least 1, because other methods divide by it.
int LogView::lineHeight() const { return std::max(1, fontMetrics().height()); }

// The horizontal bar counts pixels; scrolled to the right, the text's left edge is negative.
int LogView::TextLeft() const { return kMargin - horizontalScrollBar()->value(); }

// preedit_at is where in the line the text being composed is shown, negative for none. That text
// is not part of lines_; the layout inserts it for display.
void LogView::LayoutLine(int line, QTextLayout* layout, int preedit_at) const {
  layout->setText(lines_.Line(line).toString());
  layout->setFont(font());
  if (preedit_at >= 0) {
    layout->setPreeditArea(preedit_at, preedit_);
    QTextLayout::FormatRange underline;
    underline.start = preedit_at;
    underline.length = static_cast<int>(preedit_.size());
    underline.format.setFontUnderline(true);
    layout->setFormats({underline});
  }
  // Lines start at the left with left-to-right direction, also those holding right-to-left text.
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  option.setTabStopDistance(8 * QFontMetricsF(font()).horizontalAdvance(u' '));
  layout->setTextOption(option);
  // QTextLayout otherwise drops most of its work after endLayout and repeats it for later queries.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine text_line = layout->createLine();
  text_line.setLineWidth(kLineWidth);
  text_line.setPosition(QPointF(0, 0));
  layout->endLayout();
}

// Keeps the layout of one line, without composed text. The returned reference holds for that line
// until Layout is called for another one or the text changes.
const QTextLayout& LogView::Layout(int line) const {
  if (line != cached_line_) {
    if (!layout_cache_) layout_cache_ = std::make_unique<QTextLayout>();
    LayoutLine(line, layout_cache_.get());
    cached_line_ = line;
  }
  return *layout_cache_;
}

QRect LogView::characterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, lines_.size());
  const int line = lines_.LineAt(position);
  const qsizetype start = lines_.LineStart(line);
  const QTextLayout& layout = Layout(line);
  const QTextLine text_line = layout.lineAt(0);
  const int in_line = static_cast<int>(position - start);
  // At the end of a line there is no character, so the rectangle is one pixel wide, like a caret.
  qreal left = text_line.cursorToX(in_line);
  qreal width = 1;
  if (position < lines_.LineEnd(line)) {
    // nextCursorPosition steps over a whole surrogate pair or combined character. In right-to-left
    // text next lies to the left: with left 40 and next 33 the rectangle starts at 33 and is 7
    // wide.
    const qreal next = text_line.cursorToX(layout.nextCursorPosition(in_line));
    width = std::max<qreal>(1, std::abs(next - left));
    left = std::min(left, next);
  }
  // In viewport coordinates: negative for a line above the first visible one.
  const int top = (line - firstVisibleLine()) * lineHeight();
  return QRect(TextLeft() + static_cast<int>(std::floor(left)), top, static_cast<int>(std::ceil(width)), lineHeight());
}

qsizetype LogView::PositionOnLine(int line, qreal x, bool on_character) const {
  const QTextLayout& layout = Layout(line);
  const int in_line =
      layout.lineAt(0).xToCursor(x, on_character ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
  return lines_.LineStart(line) + std::clamp<qsizetype>(in_line, 0, lines_.LineEnd(line) - lines_.LineStart(line));
}

qsizetype LogView::PositionAt(QPoint point, bool on_character) const {
  // Rounds down for points above the view too. With a line height of 16, y = -1 and y = -16 give
  // row -1 and y = -17 gives -2, where a plain division would give 0 for -1.
  const int row = point.y() >= 0 ? point.y() / lineHeight() : -1 - (-point.y() - 1) / lineHeight();
  // A point above the first line or below the last is taken to be on that line.
  const int line = std::clamp(firstVisibleLine() + row, 0, lines_.line_count() - 1);
  return PositionOnLine(line, point.x() - TextLeft(), on_character);
}

qsizetype LogView::positionAt(QPoint point) const { return PositionAt(point, false); }

// Measured from the start of the line and free of scrolling, as goal_x_ and PositionOnLine use it.
qreal LogView::CaretX(qsizetype position) const {
  const int line = lines_.LineAt(position);
  const QTextLayout& layout = Layout(line);
  return layout.lineAt(0).cursorToX(static_cast<int>(position - lines_.LineStart(line)));
}

void LogView::ensureVisible(qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, lines_.size());
  const int line = lines_.LineAt(position);
  QScrollBar* vertical = verticalScrollBar();
  if (line < vertical->value()) {
    vertical->setValue(line);
  } else if (line >= vertical->value() + visibleLineCount()) {
    vertical->setValue(line - visibleLineCount() + 1);
  }

  const QTextLayout& layout = Layout(line);
  const QTextLine text_line = layout.lineAt(0);
  // widest_ may rest on an estimate. The range has to grow before setValue below, which would
  // otherwise stop at the old maximum.
  if (text_line.naturalTextWidth() > widest_) {
    widest_ = static_cast<int>(std::ceil(text_line.naturalTextWidth()));
    UpdateScrollBars();
  }
  const int x = static_cast<int>(text_line.cursorToX(static_cast<int>(position - lines_.LineStart(line))));
  const int shown = std::max(1, viewport()->width() - 2 * kMargin - 1);
  QScrollBar* horizontal = horizontalScrollBar();
  if (x < horizontal->value()) {
    // Leaves a quarter of the width beyond the caret, so that the view does not scroll again at
    // each character. With 400 shown and x at 500, moving right sets the bar to 200 and puts the
    // caret at 300.
    horizontal->setValue(x - shown / 4);
  } else if (x > horizontal->value() + shown) {
    horizontal->setValue(x - shown + shown / 4);
  }
}

void LogView::UpdateScrollBars() {
  const int visible = visibleLineCount();
  QScrollBar* vertical = verticalScrollBar();
  // The last value shows the last line at the bottom: 100 lines with 20 visible give a range from
  // 0 to 80.
  vertical->setRange(0, std::max(0, lines_.line_count() - visible));
  vertical->setPageStep(visible);
  vertical->setSingleStep(1);

  const QFontMetricsF metrics(font());
  const qreal advance = metrics.horizontalAdvance(u'x');
  // Measuring every line would need its layout, so the longest line is taken as that many x's;
  // lines that turn out wider raise widest_ when painted or scrolled to.
  const qreal estimate = static_cast<qreal>(lines_.LongestLine()) * advance;
  // Far enough below the largest int that the margins can be added without overflow.
  const int limit = std::numeric_limits<int>::max() / 4;
  widest_ = std::max(widest_, static_cast<int>(std::min<qreal>(std::ceil(estimate), limit)));
  QScrollBar* horizontal = horizontalScrollBar();
  // Both margins, and one pixel for a caret at the end of the widest line.
  const int content = widest_ + 2 * kMargin + 1;
  horizontal->setRange(0, std::max(0, content - viewport()->width()));
  horizontal->setPageStep(std::max(1, viewport()->width()));
  horizontal->setSingleStep(std::max(1, static_cast<int>(std::round(advance * 2))));
}

// Positions beyond the text are clamped, so callers need not check them. It leaves goal_x_ alone;
// callers reset it unless the move is a vertical one.
void LogView::MoveSelection(qsizetype anchor, qsizetype position, bool scroll) {
  anchor = std::clamp<qsizetype>(anchor, 0, lines_.size());
  position = std::clamp<qsizetype>(position, 0, lines_.size());
  const qsizetype old_from = std::min(anchor_, cursor_);
  const qsizetype old_to = std::max(anchor_, cursor_);
  const qsizetype old_cursor = cursor_;
  anchor_ = anchor;
  cursor_ = position;
  // A caret move ends the joining of typed text; Edit sets typing_ again after its own call.
  typing_ = false;
  if (scroll) ensureVisible(cursor_);
  RestartCaretBlink();
  viewport()->update();
  const qsizetype from = std::min(anchor_, cursor_);
  const qsizetype to = std::max(anchor_, cursor_);
  // Two empty selections count as the same: a bare caret going from 5 to 7 changes no selection,
  // while collapsing 5 to 7 into 7 does.
  const bool selection_changed = (from != old_from || to != old_to) && (from != to || old_from != old_to);
  if (AccessibilityActive()) {
    if (selection_changed) {
      QAccessibleTextSelectionEvent selection(this, static_cast<int>(from), static_cast<int>(to));
      // The selection event carries the caret, so no separate caret event is sent with it.
      selection.setCursorPosition(static_cast<int>(cursor_));
      SendAccessibleEvent(&selection);
    } else if (cursor_ != old_cursor) {
      QAccessibleTextCursorEvent moved(this, static_cast<int>(cursor_));
      SendAccessibleEvent(&moved);
    }
  }
  // Signals go out last, when the view's own state is complete.
  if (cursor_ != old_cursor) {
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit cursorPositionChanged();
  }
  if (selection_changed) emit selectionChanged();
}

// With extend the anchor stays and the selection grows or shrinks. keep_goal is for vertical
// moves, which go on aiming at the same x.
void LogView::MoveCaret(qsizetype position, bool extend, bool keep_goal) {
  if (!keep_goal) goal_x_ = -1;
  MoveSelection(extend ? anchor_ : position, position, true);
}

// Changes the text without an undo record or a read-only check, which are left to Edit, undo and
// redo. The caret and anchor are not adjusted here, so each caller goes on to MoveSelection.
void LogView::Apply(qsizetype from, qsizetype to, const QString& inserted, const QString& removed) {
  lines_.Replace(from, to, inserted);
  cached_line_ = -1;
  // A removal may take the widest line away, so the width starts again from the estimate.
  if (from != to) widest_ = 0;
  UpdateScrollBars();
  viewport()->update();
  if (AccessibilityActive()) {
    const int at = static_cast<int>(from);
    if (removed.isEmpty()) {
      QAccessibleTextInsertEvent insert(this, at, inserted);
      SendAccessibleEvent(&insert);
    } else if (inserted.isEmpty()) {
      QAccessibleTextRemoveEvent remove(this, at, removed);
      SendAccessibleEvent(&remove);
    } else {
      QAccessibleTextUpdateEvent update(this, at, removed, inserted);
      SendAccessibleEvent(&update);
    }
  }
  emit textChanged();
}

void LogView::Edit(qsizetype from, qsizetype to, QStringView text, bool typed) {
  // Refuses user edits; setPlainText and appendLines do not come through here.
  if (read_only_) return;
  from = std::clamp<qsizetype>(from, 0, lines_.size());
  to = std::clamp<qsizetype>(to, from, lines_.size());
  // Converted before anything is recorded, because undo and the caret count the length as stored:
  // "a\r\nb" is 3 characters.
  const QString inserted = PlainBreaks(text);
  if (from == to && inserted.isEmpty()) return;
  const QString removed = lines_.text().mid(from, to - from);
  // Typed characters join the last undo step while each follows directly on the one before. An "a"
  // typed at 5 makes a step, and a "b" at 6 joins it since 5 + 1 is 6, so one undo removes both.
  // Replacing a selection starts a new step.
  const bool join = typed && typing_ && from == to && !undo_.empty() &&
                    undo_.back().at + undo_.back().inserted.size() == from;
  if (join) {
    undo_.back().inserted += inserted;
  } else {
    // Keeps the selection from before the edit, so that undo can bring it back.
    undo_.push_back(Step{from, removed, inserted, anchor_, cursor_});
  }
  // The undone steps hold offsets for a text that no longer exists after this edit.
  redo_.clear();
  Apply(from, to, inserted, removed);
  goal_x_ = -1;
  MoveSelection(from + inserted.size(), from + inserted.size(), true);
  // Must follow MoveSelection, which sets it to false.
  typing_ = typed;
}

void LogView::InsertText(QStringView text) {
  Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), text, false);
}

// A selection takes precedence over the range passed in, so a delete key removes the selection
// whatever its usual reach. The ends may come in either order.
void LogView::DeleteRange(qsizetype from, qsizetype to) {
  if (hasSelection()) {
    from = anchor_;
    to = cursor_;
  }
  if (from > to) std::swap(from, to);
  if (from != to) Edit(from, to, QStringView(), false);
}

bool LogView::isUndoAvailable() const { return !read_only_ && !undo_.empty(); }

bool LogView::isRedoAvailable() const { return !read_only_ && !redo_.empty(); }

void LogView::undo() {
  if (!isUndoAvailable()) return;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // Swaps the step's texts. If "abc" replaced "x" at 3, undo puts "x" in place of 3 to 6, and redo
  // puts "abc" in place of 3 to 4.
  Apply(step.at, step.at + step.inserted.size(), step.removed, step.inserted);
  goal_x_ = -1;
  MoveSelection(step.anchor_before, step.cursor_before, true);
  redo_.push_back(std::move(step));
}

void LogView::redo() {
  if (!isRedoAvailable()) return;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  Apply(step.at, step.at + step.removed.size(), step.inserted, step.removed);
  goal_x_ = -1;
  const qsizetype end = step.at + step.inserted.size();
  MoveSelection(end, end, true);
  undo_.push_back(std::move(step));
}

void LogView::selectAll() {
  goal_x_ = -1;
  // Without scrolling, so the part being read stays in view.
  MoveSelection(0, lines_.size(), false);
  SelectionToClipboard();
}

void LogView::copy() {
  if (hasSelection()) Clipboard()->setText(selectedText());
}

void LogView::cut() {
  if (read_only_ || !hasSelection()) return;
  // Must come before the deletion, which takes the selection away.
  copy();
  DeleteRange(anchor_, cursor_);
}

void LogView::paste() {
  if (read_only_) return;
  const QString text = Clipboard()->text();
  // An empty clipboard leaves the selection in place; inserting an empty text would delete it.
  if (!text.isEmpty()) InsertText(text);
}

void LogView::SelectionToClipboard() {
  // Meant for platforms with a second clipboard for selected text, such as X11; on others it does
  // nothing.
  if (hasSelection() && Clipboard()->supportsSelection()) Clipboard()->setText(selectedText(), QClipboard::Selection);
}

qsizetype LogView::NextCharacter(qsizetype position) const {
  const int line = lines_.LineAt(position);
  // At the end of a line the step goes over the break to the next line; at the end of the text it
  // stays.
  if (position >= lines_.LineEnd(line)) return std::min(position + 1, lines_.size());
  const QTextLayout& layout = Layout(line);
  const qsizetype start = lines_.LineStart(line);
  return start + layout.nextCursorPosition(static_cast<int>(position - start));
}

qsizetype LogView::PreviousCharacter(qsizetype position) const {
  const int line = lines_.LineAt(position);
  const qsizetype start = lines_.LineStart(line);
  // At the start of a line the step goes over the break to the end of the line before; at 0 it
  // stays.
  if (position <= start) return std::max<qsizetype>(position - 1, 0);
  const QTextLayout& layout = Layout(line);
  return start + layout.previousCursorPosition(static_cast<int>(position - start));
}

qsizetype LogView::NextWord(qsizetype position) const {
  const int line = lines_.LineAt(position);
  // The line break is a stop of its own, since the layout knows the words of a single line.
  if (position >= lines_.LineEnd(line)) return std::min(position + 1, lines_.size());
  const QTextLayout& layout = Layout(line);
  const qsizetype start = lines_.LineStart(line);
  return start + layout.nextCursorPosition(static_cast<int>(position - start), QTextLayout::SkipWords);
}

qsizetype LogView::PreviousWord(qsizetype position) const {
  const int line = lines_.LineAt(position);
  const qsizetype start = lines_.LineStart(line);
  if (position <= start) return std::max<qsizetype>(position - 1, 0);
  const QTextLayout& layout = Layout(line);
  return start + layout.previousCursorPosition(static_cast<int>(position - start), QTextLayout::SkipWords);
}

LogView::Range LogView::WordAt(qsizetype position) const {
  const int line = lines_.LineAt(position);
  const qsizetype start = lines_.LineStart(line);
  const QStringView text = lines_.Line(line);
  if (text.isEmpty()) return {start, start};
  // The character at position, or the last one at the line's end.
  const qsizetype at = std::min(position - start, text.size() - 1);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.data(), text.size());
  // Searches back from one past the character, so that a word's first character finds its own
  // word. In "ab cd" at 3, going back from 4 gives 3 and going forward from 3 gives 5.
  finder.setPosition(at + 1);
  const qsizetype word_start = std::max<qsizetype>(finder.toPreviousBoundary(), 0);
  finder.setPosition(at);
  const qsizetype word_end = finder.toNextBoundary();
  return {start + word_start, start + (word_end < 0 ? text.size() : word_end)};
}

// Leaves out the line break, so a triple click does not select it.
LogView::Range LogView::LineRange(qsizetype position) const {
  const int line = lines_.LineAt(position);
  return {lines_.LineStart(line), lines_.LineEnd(line)};
}

void LogView::RestartCaretBlink() {
  // The caret shows at once after a move and does not vanish halfway through a blink.
  caret_shown_ = true;
  const int flash = QApplication::cursorFlashTime();
  // A flash time of 0 or less means that the caret does not blink; it then stays shown. The time
  // covers one on and one off phase, hence the half.
  if (hasFocus() && flash > 0) {
    caret_blink_.start(flash / 2, this);
  } else {
    caret_blink_.stop();
  }
}

// Tells whether the view wants the key, without acting on it; event asks this before shortcuts are
// tried.
bool LogView::IsStandardKey(QKeyEvent* event) {
  for (const MoveKey& key : kMoveKeys) {
    if (event->matches(key.move) || event->matches(key.select)) return true;
  }
  return std::any_of(std::begin(kEditKeys), std::end(kEditKeys),
                     [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

// Carries out a standard key and returns true if it was one; keyPressEvent goes on with the other
// keys.
bool LogView::HandleStandardKey(QKeyEvent* event) {
  for (const MoveKey& key : kMoveKeys) {
    const bool extend = event->matches(key.select);
    if (!extend && !event->matches(key.move)) continue;
    const int line = lines_.LineAt(cursor_);
    const int visible = visibleLineCount();
    switch (key.where) {
      case Move::kNextCharacter:
        MoveCaret(NextCharacter(cursor_), extend);
        break;
      case Move::kPreviousCharacter:
        MoveCaret(PreviousCharacter(cursor_), extend);
        break;
      case Move::kNextWord:
        MoveCaret(NextWord(cursor_), extend);
        break;
      case Move::kPreviousWord:
        MoveCaret(PreviousWord(cursor_), extend);
        break;
      case Move::kNextLine:
      case Move::kPreviousLine:
      case Move::kNextPage:
      case Move::kPreviousPage: {
        const bool page = key.where == Move::kNextPage || key.where == Move::kPreviousPage;
        const bool down = key.where == Move::kNextLine || key.where == Move::kNextPage;
        const int step = page ? visible : 1;
        // Set by the first of several vertical moves and then kept: from x 200 through a line just
        // 50 wide, the caret returns to 200 on the next long line.
        if (goal_x_ < 0) goal_x_ = CaretX(cursor_);
        const int target = down ? line + step : line - step;
        // Scrolls by as many lines as the caret moves, so the caret keeps its row unless the bar
        // reaches its end.
        if (page) verticalScrollBar()->setValue(verticalScrollBar()->value() + (down ? step : -step));
        // Past the first or last line the caret goes to the very start or end of the text, and the
        // goal is kept for the way back.
        if (target < 0) {
          MoveCaret(0, extend, true);
        } else if (target >= lines_.line_count()) {
          MoveCaret(lines_.size(), extend, true);
        } else {
          MoveCaret(PositionOnLine(target, goal_x_), extend, true);
        }
        break;
      }
      case Move::kLineStart:
        MoveCaret(lines_.LineStart(line), extend);
        break;
      case Move::kLineEnd:
        MoveCaret(lines_.LineEnd(line), extend);
        break;
      case Move::kTextStart:
        MoveCaret(0, extend);
        break;
      case Move::kTextEnd:
        MoveCaret(lines_.size(), extend);
        break;
    }
    if (extend) SelectionToClipboard();
    return true;
  }

  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    DeleteRange(PreviousWord(cursor_), cursor_);
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    DeleteRange(cursor_, NextWord(cursor_));
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    DeleteRange(cursor_, lines_.LineEnd(lines_.LineAt(cursor_)));
  } else if (event->matches(QKeySequence::Delete)) {
    DeleteRange(cursor_, NextCharacter(cursor_));
  } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator)) {
    // A break gets an undo step of its own and so ends a stretch of typing.
    InsertText(u"\n");
  } else {
    return false;
  }
  // A recognised key counts as handled even when it changed nothing, such as Cut in a read-only
  // view.
  return true;
}

bool LogView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Keys the view takes before the window's shortcuts; Alt with a letter stays a mnemonic.
      auto* key = static_cast<QKeyEvent*>(event);
      // The keypad modifier is allowed, so that digits from the keypad count as typing.
      const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
      if (IsStandardKey(key) || (key->key() == Qt::Key_Backspace && plain) || (Typeable(key->text()) && plain)) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        key->accept();
        return true;
      }
      break;
    }
    case QEvent::FontChange:
      // The cached layout and the measured width both belong to the old font.
      cached_line_ = -1;
      widest_ = 0;
      UpdateScrollBars();
      viewport()->update();
      break;
    default:
      break;
  }
  return QAbstractScrollArea::event(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (HandleStandardKey(event)) {
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (event->key() == Qt::Key_Backspace && !(modifiers & Qt::ControlModifier)) {
    // One character back, a combining mark by itself as text boxes do, a surrogate pair whole.
    qsizetype from = cursor_ - 1;
    const QString& text = lines_.text();
    if (from > 0 && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate()) --from;
    // At the start of the text from is -1 and becomes 0, an empty range; a selection is still
    // deleted by DeleteRange.
    DeleteRange(std::max<qsizetype>(from, 0), cursor_);
    event->accept();
    return;
  }
  // Ctrl with Alt is AltGr on some systems, which types.
  const bool command = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  if (!read_only_ && !command && Typeable(event->text())) {
    // Typed text replaces the selection, and passing true lets it join the previous undo step.
    Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), event->text(), true);
    event->accept();
    return;
  }
  // Lets the key go on to the parent widget.
  event->ignore();
}

void LogView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QPalette& colours = palette();
  const QRect area = event->rect();
  painter.fillRect(area, colours.color(group, QPalette::Base));
  painter.setPen(colours.color(group, QPalette::Text));
  painter.setFont(font());

  const int height = lineHeight();
  const int first = firstVisibleLine();
  const int top = first + std::max(0, area.top()) / height;
  const int bottom = std::min(lines_.line_count() - 1, first + std::max(0, area.bottom()) / height);
  const qsizetype from = std::min(anchor_, cursor_);
  const qsizetype to = std::max(anchor_, cursor_);
  const qreal break_width = QFontMetricsF(font()).horizontalAdvance(u' ');
  const bool caret = hasFocus() && caret_shown_;
  int widest = widest_;

  for (int line = top; line <= bottom; ++line) {
    const qsizetype start = lines_.LineStart(line);
    const qsizetype end = lines_.LineEnd(line);
    // The composed text is shown on the caret's line alone, which therefore needs a layout of its
    // own: the cached one lacks that text.
    const bool composing = !preedit_.isEmpty() && cursor_ >= start && cursor_ <= end;
    // Local, so that painting many lines does not push the caret's line out of the cache.
    QTextLayout own;
    if (composing) {
      LayoutLine(line, &own, static_cast<int>(cursor_ - start));
    } else if (line != cached_line_) {
      LayoutLine(line, &own);
    }
    const QTextLayout& layout = line == cached_line_ && !composing ? *layout_cache_ : own;
    QList<QTextLayout::FormatRange> selections;
    if (from < end && to > start) {
      QTextLayout::FormatRange selected;
      // The selection is cut to this line and counted from its start.
      selected.start = static_cast<int>(std::max(from, start) - start);
      selected.length = static_cast<int>(std::min(to, end) - start) - selected.start;
      selected.format.setBackground(colours.brush(group, QPalette::Highlight));
      selected.format.setForeground(colours.brush(group, QPalette::HighlightedText));
      selections.append(selected);
    }
    const QPointF at(TextLeft(), (line - first) * height);
    layout.draw(&painter, at, selections);
    const qreal width = layout.lineAt(0).naturalTextWidth();
    // The break sits at end and is selected when from <= end < to. The stripe, as wide as a space,
    // also makes a selected empty line visible.
    if (from <= end && to > end) {  // the line break is selected
      painter.fillRect(QRectF(at.x() + width, at.y(), break_width, height), colours.brush(group, QPalette::Highlight));
    }
    if (drop_caret_ >= start && drop_caret_ <= end) {
      layout.drawCursor(&painter, at, static_cast<int>(drop_caret_ - start), 1);
    }
    // A negative preedit_cursor_ means that the input method wants no caret shown while composing.
    if (caret && cursor_ >= start && cursor_ <= end && (!composing || preedit_cursor_ >= 0)) {
      // The layout counts the composed text as part of the line, so the caret moves on by its
      // place within it.
      const int in_line = static_cast<int>(cursor_ - start) + (composing ? preedit_cursor_ : 0);
      layout.drawCursor(&painter, at, in_line, 1);
    }
    widest = std::max(widest, static_cast<int>(std::ceil(width)));
  }

  if (widest > widest_) {
    // Queued, so that the bars change after this paint and not during it. widest_ is already set,
    // so the next paint asks again just for a still wider line.
    widest_ = widest;
    QMetaObject::invokeMethod(this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of visible lines and both ranges depend on the viewport's size.
  UpdateScrollBars();
}

// The vertical bar moves in lines, so the distances given are not both pixels; the viewport is
// repainted instead of shifted.
void LogView::scrollContentsBy(int, int) { viewport()->update(); }

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Done before the click is turned into a position, as committing changes the text.
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  const QPoint point = event->position().toPoint();
  const qsizetype position = positionAt(point);
  goal_x_ = -1;
  drag_point_ = point;
  // position is the nearest gap between characters, where a caret goes; under is the character
  // beneath the pointer.
  const qsizetype under = PositionAt(point, true);
  // PositionAt clamps points beside or below the text onto a line, so the rectangle check makes
  // sure that the pointer really is on a selected character.
  const bool on_selection = under >= std::min(anchor_, cursor_) && under < std::max(anchor_, cursor_) &&
                            QRect(characterRect(under)).contains(point);
  // Shift extends the selection instead, and a third click goes on to select the line although the
  // word under it is selected.
  if (on_selection && !triple_click_.isActive() && !(event->modifiers() & Qt::ShiftModifier)) {
    drag_pending_ = true;  // a drag of the selection, or a click once the button is released
    event->accept();
    return;
  }
  // Qt reports a third click as an ordinary press; one that comes soon after a double click and
  // near it selects the line.
  if (triple_click_.isActive() && (point - triple_point_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.stop();
    unit_ = Unit::kLine;
    origin_ = LineRange(position);
    MoveSelection(origin_.start, origin_.end, true);
  } else {
    unit_ = Unit::kCharacter;
    MoveSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : position, position, true);
  }
  dragging_ = true;
  drag_point_ = point;
  event->accept();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  goal_x_ = -1;
  unit_ = Unit::kWord;
  // Uses the character under the pointer: the nearest gap could belong to the neighbouring word.
  origin_ = WordAt(PositionAt(point, true));
  MoveSelection(origin_.start, origin_.end, true);
  dragging_ = true;
  drag_point_ = point;
  // While this timer runs, a further press counts as a third click.
  triple_click_.start(QApplication::doubleClickInterval(), this);
  triple_point_ = point;
  event->accept();
}

// The word or line first clicked stays selected whichever way the drag goes. With an origin from
// 10 to 14, dragging back into a word from 4 to 8 selects from 14 back to 4, and dragging on into
// one from 18 to 22 selects 10 to 22.
void LogView::ExtendByUnit(qsizetype position) {
  const Range at = unit_ == Unit::kWord ? WordAt(position) : LineRange(position);
  if (position < origin_.start) {
    MoveSelection(origin_.end, at.start, false);
  } else {
    MoveSelection(origin_.start, std::max(at.end, origin_.end), false);
  }
}

void LogView::DragTo(QPoint point) {
  const QRect shown = viewport()->rect();
  // Keeps the point within the view, so the selection extends to what can be seen; drag_scroll_
  // brings further text in.
  const QPoint inside(std::clamp(point.x(), shown.left(), shown.right()),
                      std::clamp(point.y(), shown.top(), shown.bottom()));
  if (unit_ == Unit::kCharacter) {
    MoveSelection(anchor_, positionAt(inside), false);
  } else {
    ExtendByUnit(PositionAt(inside, unit_ == Unit::kWord));
  }
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_pending_ && (event->buttons() & Qt::LeftButton)) {
    // A small movement is still a click; the drag starts once the pointer has gone the platform's
    // distance.
    if ((event->position().toPoint() - drag_point_).manhattanLength() >= QApplication::startDragDistance()) {
      StartDrag();
    }
    event->accept();
    return;
  }
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  drag_point_ = event->position().toPoint();
  if (viewport()->rect().contains(drag_point_)) {
    drag_scroll_.stop();
  } else if (!drag_scroll_.isActive()) {
    // A pointer resting outside sends no move events, so a timer goes on scrolling.
    drag_scroll_.start(kDragScrollMs, this);
  }
  DragTo(drag_point_);
  event->accept();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (drag_pending_) {
      // The press was on the selection and no drag followed, so it now acts as the click that was
      // held back.
      drag_pending_ = false;
      const qsizetype position = positionAt(event->position().toPoint());
      MoveSelection(position, position, true);
    }
    dragging_ = false;
    drag_scroll_.stop();
    // The selection is published once at the end and not at each step of the drag.
    SelectionToClipboard();
    event->accept();
    return;
  }
  if (event->button() == Qt::MiddleButton && Clipboard()->supportsSelection() && !read_only_) {
    const QString text = Clipboard()->text(QClipboard::Selection);
    const qsizetype position = positionAt(event->position().toPoint());
    goal_x_ = -1;
    // Collapses the selection first, so that the pasted text goes in at the pointer and replaces
    // nothing.
    MoveSelection(position, position, true);
    if (!text.isEmpty()) InsertText(text);
    event->accept();
    return;
  }
  event->ignore();
}

void LogView::StartDrag() {
  drag_pending_ = false;
  const qsizetype from = std::min(anchor_, cursor_);
  const qsizetype to = std::max(anchor_, cursor_);
  auto* data = new QMimeData;
  data->setText(selectedText());
  // Qt deletes the drag object itself, so the pointer is checked after exec.
  QPointer<QDrag> drag = new QDrag(this);
  drag->setMimeData(data);
  // Runs until the drop, handling events meanwhile. A read-only view offers a copy alone, as its
  // text may not leave.
  const Qt::DropAction done = drag->exec(read_only_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction,
                                         read_only_ ? Qt::CopyAction : Qt::MoveAction);
  // Moved elsewhere: the text leaves here. A move within the view was done by its drop.
  const bool here = drag && (drag->target() == this || drag->target() == viewport());
  // The selection may have changed while exec ran; the text is removed just when the same range is
  // still selected.
  if (done == Qt::MoveAction && !here && !read_only_ && std::min(anchor_, cursor_) == from &&
      std::max(anchor_, cursor_) == to) {
    DeleteRange(from, to);
  }
}

bool LogView::TakesDrop(const QDropEvent* event) const {
  return !read_only_ && event->mimeData() != nullptr && event->mimeData()->hasText();
}

void LogView::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakesDrop(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void LogView::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakesDrop(event)) {
    event->ignore();
    return;
  }
  // Where the text would go in; paintEvent draws a caret there, and -1 means none.
  drop_caret_ = positionAt(event->position().toPoint());
  viewport()->update();
  event->acceptProposedAction();
}

void LogView::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_caret_ = -1;
  viewport()->update();
  event->accept();
}

void LogView::dropEvent(QDropEvent* event) {
  drop_caret_ = -1;
  viewport()->update();
  if (!TakesDrop(event)) {
    event->ignore();
    return;
  }
  const qsizetype position = positionAt(event->position().toPoint());
  const QString text = event->mimeData()->text();
  const qsizetype from = std::min(anchor_, cursor_);
  const qsizetype to = std::max(anchor_, cursor_);
  goal_x_ = -1;
  if (event->source() == this && event->dropAction() == Qt::MoveAction) {
    // Both ends count as inside, as a drop there would leave the text as it was.
    if (position >= from && position <= to) {  // onto itself: nothing moves
      event->ignore();
      return;
    }
    // The later place first, so that the earlier one keeps its offsets.
    const qsizetype inserted = PlainBreaks(text).size();
    qsizetype start = position;
    // With 1 to 3 of "abcdef" dropped at 5, the insertion gives "abcdebcf" and the deletion
    // "adebcf"; the moved text then starts at 5 - 2 = 3.
    if (position > to) {
      Edit(position, position, text, false);
      Edit(from, to, QStringView(), false);
      start = position - (to - from);
    } else {
      Edit(from, to, QStringView(), false);
      Edit(position, position, text, false);
    }
    MoveSelection(start, start + inserted, true);
    // Reports a move; StartDrag sees that the target was this view and does not delete the text
    // again.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  // Text from elsewhere, or a copy, goes in at the drop point and does not replace the selection.
  MoveSelection(position, position, true);
  InsertText(text);
  event->acceptProposedAction();
}

QMenu* LogView::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("qt_edit_menu");
  const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    // The menu shows what follows the tab in its shortcut column. It is text alone: the view's key
    // handling acts on the key, and no shortcut is registered.
    QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + u'\t' + shortcut);
    action->setEnabled(enabled);
    return action;
  };
  const bool editable = !read_only_;
  const QMimeData* clipboard = Clipboard()->mimeData();
  connect(add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable()), &QAction::triggered, this, &LogView::undo);
  connect(add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable()), &QAction::triggered, this, &LogView::redo);
  menu->addSeparator();
  connect(add(tr("Cu&t"), QKeySequence::Cut, editable && hasSelection()), &QAction::triggered, this, &LogView::cut);
  connect(add(tr("&Copy"), QKeySequence::Copy, hasSelection()), &QAction::triggered, this, &LogView::copy);
  connect(add(tr("&Paste"), QKeySequence::Paste, editable && clipboard != nullptr && clipboard->hasText()),
          &QAction::triggered, this, &LogView::paste);
  connect(add(tr("Delete"), QKeySequence::Delete, editable && hasSelection()), &QAction::triggered, this,
          [this] { DeleteRange(anchor_, cursor_); });
  menu->addSeparator();
  connect(add(tr("Select All"), QKeySequence::SelectAll, !lines_.empty()), &QAction::triggered, this,
          &LogView::selectAll);
  return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QPointer<QMenu> menu = createStandardContextMenu();
  // popup returns at once, so the menu deletes itself when it is closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool at_caret = event->reason() == QContextMenuEvent::Keyboard;
  // Opened from the keyboard, the menu goes below the caret, as the pointer may be anywhere.
  menu->popup(at_caret ? viewport()->mapToGlobal(characterRect(cursor_).bottomLeft()) : event->globalPos());
  event->accept();
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartCaretBlink();
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The caret is not drawn without focus, so its timer can rest until focusInEvent starts it
  // again.
  caret_blink_.stop();
  // The release may go elsewhere once the focus is lost, so a selection drag ends here.
  dragging_ = false;
  drag_scroll_.stop();
  viewport()->update();
}

void LogView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == caret_blink_.timerId()) {
    caret_shown_ = !caret_shown_;
    // Repaints the caret's surroundings and not the whole view, with two pixels to spare on either
    // side.
    viewport()->update(characterRect(cursor_).adjusted(-2, 0, 2, 0));
  } else if (event->timerId() == drag_scroll_.timerId()) {
    const QRect shown = viewport()->rect();
    const int height = lineHeight();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // Scrolls faster the farther out the pointer is: with a height of 16, 40 pixels beyond an edge
    // give 1 + 40 / 16 = 3 lines at a time.
    if (drag_point_.y() < shown.top()) vertical->setValue(vertical->value() - 1 - (shown.top() - drag_point_.y()) / height);
    if (drag_point_.y() > shown.bottom()) {
      vertical->setValue(vertical->value() + 1 + (drag_point_.y() - shown.bottom()) / height);
    }
    if (drag_point_.x() < shown.left()) horizontal->setValue(horizontal->value() - horizontal->singleStep());
    if (drag_point_.x() > shown.right()) horizontal->setValue(horizontal->value() + horizontal->singleStep());
    // The text has moved under the resting pointer, so the selection is extended to what is there
    // now.
    DragTo(drag_point_);
  } else if (event->timerId() == triple_click_.timerId()) {
    // The time for a third click has passed; the next press is an ordinary one.
    triple_click_.stop();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) {
    event->ignore();
    return;
  }
  qsizetype from = std::min(anchor_, cursor_);
  qsizetype to = std::max(anchor_, cursor_);
  const bool replaces = event->replacementLength() > 0;
  if (replaces) {
    // The replacement is given relative to the caret and may begin before it; it is clamped to the
    // text.
    from = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, lines_.size());
    to = std::clamp<qsizetype>(from + event->replacementLength(), from, lines_.size());
  }
  // An event that just changes the composed text must not reach Edit: with an empty commit string
  // it would delete the selection.
  if (!event->commitString().isEmpty() || replaces) Edit(from, to, event->commitString(), true);
  // The text being composed is shown at the caret, underlined, until it is committed.
  preedit_ = event->preeditString();
  // The caret stands at the end of the composed text unless a Cursor attribute places it; a length
  // of 0 hides it.
  preedit_cursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) preedit_cursor_ = attribute.length > 0 ? attribute.start : -1;
  }
  viewport()->update();
  event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
  const int line = lines_.LineAt(cursor_);
  const qsizetype start = lines_.LineStart(line);
  switch (query) {
    case Qt::ImEnabled:
      return !read_only_;
    case Qt::ImCursorRectangle: {
      QRect caret = characterRect(cursor_);
      caret.setWidth(1);
      // characterRect counts from the viewport, whereas the input method expects the widget's
      // coordinates.
      return caret.translated(viewport()->pos());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      // The surrounding text is the caret's line, so this position and the anchor's are counted
      // from that line's start.
      return static_cast<int>(cursor_ - start);
    case Qt::ImAnchorPosition:
      // An anchor on another line is moved to the nearer end of this one: one on an earlier line
      // is reported as 0.
      return static_cast<int>(std::clamp<qsizetype>(anchor_, start, lines_.LineEnd(line)) - start);
    case Qt::ImSurroundingText:
      return lines_.Line(line).toString();
    case Qt::ImCurrentSelection:
      return selectedText();
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(cursor_);
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace mirelund
