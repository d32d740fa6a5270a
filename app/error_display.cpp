/*
 * Shows errors in a Qt message box. ShowEscapingErrors runs an action and passes the text of
 * whatever it throws to ShowError, which blocks until the user closes the box.
 */
#include "app/error_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

#include "engine/errors.h"

namespace mirelund {

QString ApplicationTitle(const QString& executable_path) {
  // The folder goes first, so a period in it cannot cut the title: "/opt/v1.2/MIRELUND.Window.exe"
  // gives "Mirelund".
  QString title = QFileInfo(executable_path).fileName();
  const qsizetype period = title.indexOf(u'.');
  if (period >= 0) title.truncate(period);
  if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
  return title;
}

void ShowError(QWidget* owner, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  QString::fromStdString(DisplayText(message)), QMessageBox::Ok, owner);
  // Otherwise Qt guesses the format, and a message containing tags could be rendered as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Closing an owned box hands the activation back to its owner, also where no window manager does.
  if (owner != nullptr && owner->isVisible()) owner->window()->activateWindow();
}

void ShowEscapingErrors(QWidget* owner, const std::function<void()>& action) noexcept {
  try {
    action();
  } catch (const std::exception& error) {
    // The text is passed on unchanged, since ShowError applies DisplayText itself.
    ShowError(owner, error.what());
  } catch (...) {
    ShowError(owner, "Unknown exception");
  }
}

}  // namespace mirelund
