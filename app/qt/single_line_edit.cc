/*
 * Cuts text that arrives by paste, middle click or drop at its first line break before it is
 * inserted. The event handlers take over just the cases that bring in outside text, leave the rest
 * to QLineEdit, and share InsertFirstLine for the cut. That function does not look at the
 * read-only state, so its callers check it first.
 */
#include "app/qt/single_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include "app/form.h"

namespace mirelund {

SingleLineEdit::SingleLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void SingleLineEdit::InsertFirstLine(const QString& text) {
  const std::u16string whole = text.toStdU16String();
  insert(QString::fromStdU16String(std::u16string(FirstLine(whole))));
}

void SingleLineEdit::PasteFirstLine() {
  if (!isReadOnly()) InsertFirstLine(QGuiApplication::clipboard()->text());
}

QMenu* SingleLineEdit::ContextMenu() {
  QMenu* menu = createStandardContextMenu();
  // The menu's Paste, known by its caption as the toolkit translates it, without its shortcut.
  const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* action : menu->actions()) {
    // A caption can carry its shortcut after a tab, as in "&Paste\tCtrl+V"; the part before the
    // tab is compared.
    if (action->text().section(u'\t', 0, 0) != paste) continue;
    // The action is already connected to the full paste; without this one click would run both.
    action->disconnect();
    connect(action, &QAction::triggered, this, &SingleLineEdit::PasteFirstLine);
  }
  return menu;
}

void SingleLineEdit::keyPressEvent(QKeyEvent* event) {
  // Matches every key binding the platform has for Paste. In a read-only field the key is still
  // consumed.
  if (event == QKeySequence::Paste) {
    PasteFirstLine();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QPointer<QMenu> menu = ContextMenu();
  // popup() returns while the menu is still open, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
    // insert() replaces a selection, so it is dropped first and the text lands at the click.
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertFirstLine(clipboard->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void SingleLineEdit::dropEvent(QDropEvent* event) {
  // A drag that began in this field stays with QLineEdit, which can move its own text.
  if (event->mimeData()->hasText() && !isReadOnly() && event->source() != this) {
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertFirstLine(event->mimeData()->text());
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dropEvent(event);
}

}  // namespace mirelund
