#ifndef MIRELUND_APP_QT_LOG_VIEW_H_
#define MIRELUND_APP_QT_LOG_VIEW_H_

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>
#include <vector>

#include "app/qt/log_lines.h"

class QMenu;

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Replaces the selection by text as the user's edit: undoable, caret after it, scrolled to.
  void InsertText(QStringView text);

  LogLines lines_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  bool read_only_ = false;
  QBasicTimer caret_blink_;
  bool caret_shown_ = true;
  // The rest (undo history, mouse state, cached widths) is the implementation's to add.
};

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_LOG_VIEW_H_
