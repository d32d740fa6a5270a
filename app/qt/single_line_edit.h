#ifndef MIRELUND_APP_QT_SINGLE_LINE_EDIT_H_
#define MIRELUND_APP_QT_SINGLE_LINE_EDIT_H_

#include <QLineEdit>
#include <QMenu>
#include <QString>

namespace mirelund {

// A one-line text field whose pastes end at the pasted text's first line break, as a Windows edit
// box's do: from the keyboard, the context menu, the middle button and a drop alike.
class SingleLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit SingleLineEdit(const QString& text = QString(), QWidget* parent = nullptr);

  // The field's own context menu, its Paste ending at a line break; the caller owns it.
  QMenu* ContextMenu();

 public slots:
  // Inserts the clipboard's text up to its first line break, replacing the selection.
  void PasteFirstLine();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void InsertFirstLine(const QString& text);
};

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_SINGLE_LINE_EDIT_H_
