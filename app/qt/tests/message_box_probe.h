#ifndef MIRELUND_APP_QT_TESTS_MESSAGE_BOX_PROBE_H_
#define MIRELUND_APP_QT_TESTS_MESSAGE_BOX_PROBE_H_

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// What a modal message box showed, read while it was open.
struct SeenBox {
  bool shown = false;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* owner = nullptr;
  bool applicationModal = false;
  Qt::TextFormat format = Qt::AutoText;
  bool okHasIcon = true;
  Qt::WindowFlags flags;
};

// Closes the next modal message box with OK once it is open, noting in *seen what it showed and
// calling while_open, if given, before the click.
inline void CloseNextBox(SeenBox* seen, std::function<void()> while_open = {}) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, seen, while_open] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen->shown = true;
    seen->text = box->text();
    seen->title = box->windowTitle();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    seen->owner = box->parentWidget();
    seen->applicationModal = box->windowModality() == Qt::ApplicationModal;
    seen->format = box->textFormat();
    seen->okHasIcon = !box->button(QMessageBox::Ok)->icon().isNull();
    seen->flags = box->windowFlags();
    if (while_open) while_open();
    box->button(QMessageBox::Ok)->click();
  });
  poll->start(10);
}

#endif  // MIRELUND_APP_QT_TESTS_MESSAGE_BOX_PROBE_H_
