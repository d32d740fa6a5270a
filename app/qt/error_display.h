#ifndef MIRELUND_APP_QT_ERROR_DISPLAY_H_
#define MIRELUND_APP_QT_ERROR_DISPLAY_H_

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace mirelund {

// The error box's title for the executable at executable_path.
QString ApplicationTitle(const QString& executable_path);

// Shows text in a modal error box owned by owner; returns once closed, with owner active again.
void ShowError(QWidget* owner, const std::string& text);

// Calls action and shows any exception escaping it in the error box, so none crosses the toolkit.
void ShowEscapingErrors(QWidget* owner, const std::function<void()>& action) noexcept;

}  // namespace mirelund

#endif  // MIRELUND_APP_QT_ERROR_DISPLAY_H_
