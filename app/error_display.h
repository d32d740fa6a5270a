#ifndef MIRELUND_APP_ERROR_DISPLAY_H_
#define MIRELUND_APP_ERROR_DISPLAY_H_

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace mirelund {

// The executable's file name, cut before its first period, all but the first character lower case.
QString ApplicationTitle(const QString& executable_path);

// Shows message in a modal error box with OK, owned by owner and titled with the application's
// title; returns once it is closed, with owner's window active again.
void ShowError(QWidget* owner, const std::string& message);

// Calls action and shows any exception escaping it by ShowError, so none crosses the toolkit.
void ShowEscapingErrors(QWidget* owner, const std::function<void()>& action) noexcept;

}  // namespace mirelund

#endif  // MIRELUND_APP_ERROR_DISPLAY_H_
