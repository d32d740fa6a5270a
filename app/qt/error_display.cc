/*
 * Connects the functions of app/error_box.h to Qt: ShowEscapingErrors passes an escaping
 * exception's text on to ShowError, which shows it in a modal box titled after the executable.
 */
#include "app/qt/error_display.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

#include "app/error_box.h"

namespace mirelund {

QString ApplicationTitle(const QString& executable_path) {
  const std::u16string title =
      mirelund::ApplicationTitle(executable_path.toStdU16String(), u"/", [](std::u16string_view text) {
        // Qt's toLower also handles letters outside ASCII.
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdU16String();
      });
  return QString::fromStdU16String(title);
}

void ShowError(QWidget* owner, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  QString::fromStdString(text), QMessageBox::Ok, owner);
  // By default the box guesses the format, and a message containing tags could be shown as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowCloseButtonHint);
  // Some styles put an icon on standard buttons; an empty one removes it.
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.exec();
  // Closing an owned box hands the activation back to its owner, also where no window manager does.
  if (owner != nullptr && owner->isVisible()) owner->window()->activateWindow();
}

void ShowEscapingErrors(QWidget* owner, const std::function<void()>& action) noexcept {
  mirelund::ShowEscapingErrors(action, [owner](const std::string& text) { ShowError(owner, text); });
}

}  // namespace mirelund
