#ifndef MIRELUND_APP_ERROR_DISPLAY_H_
#define MIRELUND_APP_ERROR_DISPLAY_H_

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace mirelund {

// The application's title for an executable: its file name without the folder, cut before the
// first period, with every character after the first in lower case.
QString ApplicationTitle(const QString& executable_path);

// Shows message as an error: a modal box owned by owner, with the error icon and an OK button,
// the message (given its closing period) as plain text and the application's title. Returns
// when the box is closed, with owner's window active again.
void ShowError(QWidget* owner, const std::string& message);

// Calls action. Any exception that escapes it ends there and is shown by ShowError, so none
// ever unwinds through the toolkit's frames.
void ShowEscapingErrors(QWidget* owner, const std::function<void()>& action) noexcept;

}  // namespace mirelund

#endif  // MIRELUND_APP_ERROR_DISPLAY_H_
