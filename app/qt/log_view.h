#ifndef MIRELUND_APP_QT_LOG_VIEW_H_
#define MIRELUND_APP_QT_LOG_VIEW_H_

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "app/qt/log_lines.h"

class QAccessibleEvent;
class QMenu;
class QTextLayout;

namespace mirelund {

// A multi-line text box for a log with many lines: one line of text is one line of the view, lines
// never wrap (long ones scroll sideways), both scroll bars always show, and the user can select,
// copy and edit the text as in any text box. It keeps its lines in one buffer (LogLines), so that
// appending hundreds of thousands of lines costs about as much as copying their characters.
//
// Positions are as LogLines counts them: offsets into toPlainText(), a line break being one
// character. The caret is at cursorPosition(); the selection runs between anchorPosition() and
// cursorPosition() and is empty when they are equal.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // The whole text, lines joined by '\n'.
  QString toPlainText() const { return lines_.text(); }
  const LogLines& lines() const { return lines_; }

  // The number of lines, at least 1 (an empty view has one empty line).
  int lineCount() const { return lines_.line_count(); }

  // Replaces the whole text: the caret goes to its start, the view to its first line, and the undo
  // history is emptied.
  void setPlainText(const QString& text);

  // Appends text after a line break, so that its lines are the new last lines; the caret moves to
  // the end and is scrolled into view, as after typing there. Not undoable, and the undo history
  // stays valid.
  void appendLines(QStringView text);

  // Removes every line; the undo history is emptied.
  void clear();

  // False by default; a read-only view still selects, copies and scrolls.
  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);

  qsizetype cursorPosition() const { return cursor_; }
  qsizetype anchorPosition() const { return anchor_; }
  // Selects from anchor to position (each clamped to the text), the caret at position, scrolled
  // into view.
  void setSelection(qsizetype anchor, qsizetype position);
  void setCursorPosition(qsizetype position) { setSelection(position, position); }
  bool hasSelection() const { return anchor_ != cursor_; }
  QString selectedText() const;
  // Replaces the selection by text as the user's edit (undoable, caret after it, scrolled to); does
  // nothing when the view is read-only. Assistive tools edit the view through it.
  void insertPlainText(QStringView text) {
    if (!read_only_) InsertText(text);
  }

  // The first line shown at the top of the view.
  int firstVisibleLine() const;
  // How many whole lines the view shows.
  int visibleLineCount() const;
  // The height of a line in pixels.
  int lineHeight() const;

  // The box, in viewport coordinates, of the character at position (at the end of a line: the
  // caret's place there).
  QRect characterRect(qsizetype position) const;
  // The position nearest to point, in viewport coordinates.
  qsizetype positionAt(QPoint point) const;
  // Scrolls the view as little as it takes to show position.
  void ensureVisible(qsizetype position);

  bool isUndoAvailable() const;
  bool isRedoAvailable() const;

  // The view's context menu (Undo, Redo, Cut, Copy, Paste, Delete, Select All); the caller owns it.
  QMenu* createStandardContextMenu();

 public slots:
  void selectAll();
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();

 signals:
  void textChanged();
  void selectionChanged();
  void cursorPositionChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // Whether an assistive tool listens (QAccessible::isActive()), so that text, caret and selection
  // events are worth making; and the sending of one (QAccessible::updateAccessibility). A test double
  // listens itself.
  virtual bool AccessibilityActive() const;
  virtual void SendAccessibleEvent(QAccessibleEvent* event);

 private:
  // Replaces the selection by text as the user's edit: undoable, caret after it, scrolled to.
  void InsertText(QStringView text);

  // One undoable edit: at at, removed was replaced by inserted; the selection before it.
  struct Step {
    qsizetype at = 0;
    QString removed;
    QString inserted;
    qsizetype anchor_before = 0;
    qsizetype cursor_before = 0;
  };
  // What a press and drag selects by: characters, words (after a double click) or lines (after three).
  enum class Unit { kCharacter, kWord, kLine };
  struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
  };

  // The user's edit: from..to replaced by text, undoable (joined to the typed run before it if typed), the
  // caret after it. Refused in a read-only view.
  void Edit(qsizetype from, qsizetype to, QStringView text, bool typed);
  // Puts inserted (breaks already '\n') in place of from..to, which held removed; no caret move, no history.
  void Apply(qsizetype from, qsizetype to, const QString& inserted, const QString& removed);
  // Moves the selection, sends the signals and events of what changed, and restarts the caret's blink.
  void MoveSelection(qsizetype anchor, qsizetype position, bool scroll);
  // The caret to position, extending the selection if extend; the goal column is kept if keep_goal.
  void MoveCaret(qsizetype position, bool extend, bool keep_goal = false);
  // Deletes the selection, or else from..to (either order) as the user's edit.
  void DeleteRange(qsizetype from, qsizetype to);
  void UpdateScrollBars();
  void RestartCaretBlink();
  void SelectionToClipboard();
  int TextLeft() const;
  // Lays out line as it is painted, its x from the text's left edge; with the text being composed at
  // preedit_at if that is not negative.
  void LayoutLine(int line, QTextLayout* layout, int preedit_at = -1) const;
  // line laid out, kept until the next call for another line or the next change of the text or font, so
  // that the caret's moves on a long line lay it out once.
  const QTextLayout& Layout(int line) const;
  qsizetype NextCharacter(qsizetype position) const;
  qsizetype PreviousCharacter(qsizetype position) const;
  qsizetype NextWord(qsizetype position) const;
  qsizetype PreviousWord(qsizetype position) const;
  Range WordAt(qsizetype position) const;
  Range LineRange(qsizetype position) const;
  // The caret's x in its line's layout; the position on line nearest to x (the character under it if on_character).
  qreal CaretX(qsizetype position) const;
  qsizetype PositionOnLine(int line, qreal x, bool on_character = false) const;
  // The position of point's line that point's x falls on or nearest to, point in viewport coordinates.
  qsizetype PositionAt(QPoint point, bool on_character) const;
  // The selection while dragging after a double or triple click, from origin_ to position.
  void ExtendByUnit(qsizetype position);
  void DragTo(QPoint point);
  // Drags the selection out (moved unless read-only), after a press on it and a move.
  void StartDrag();
  bool TakesDrop(const QDropEvent* event) const;
  // The standard keys the view handles (moves, selections, edits), for key presses and shortcut overrides.
  bool HandleStandardKey(QKeyEvent* event);
  static bool IsStandardKey(QKeyEvent* event);

  LogLines lines_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  bool read_only_ = false;
  QBasicTimer caret_blink_;
  bool caret_shown_ = true;

  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool typing_ = false;  // the last undo step is a run of typed characters that the next one may join

  qreal goal_x_ = -1;  // the x that Up and Down keep, or below 0 for none
  int widest_ = 0;     // the widest line in pixels, as estimated and as measured when painted
  mutable std::unique_ptr<QTextLayout> layout_cache_;
  mutable int cached_line_ = -1;  // the line in layout_cache_, or -1
  QString preedit_;         // what an input method is composing at the caret, not yet in the text
  int preedit_cursor_ = 0;  // the caret within it, or -1 for none shown

  Unit unit_ = Unit::kCharacter;
  Range origin_;  // the word or line a double or triple click selected
  bool dragging_ = false;
  bool drag_pending_ = false;  // pressed on the selection: a drag if the mouse moves, else a click
  qsizetype drop_caret_ = -1;  // where a drag over the view would drop, or -1
  QPoint drag_point_;
  QBasicTimer drag_scroll_;
  QBasicTimer triple_click_;  // runs for the double-click interval after a double click
  QPoint triple_point_;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_LOG_VIEW_H_
