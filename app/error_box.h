#ifndef MIRELUND_APP_ERROR_BOX_H_
#define MIRELUND_APP_ERROR_BOX_H_

#include <functional>
#include <string>
#include <string_view>

namespace mirelund {

// The application's title for the error box: the executable's file name after the last of
// separators, cut before its first period, with every character after the first passed through lower.
std::u16string ApplicationTitle(std::u16string_view executable_path, std::u16string_view separators,
                                const std::function<std::u16string(std::u16string_view)>& lower);

// Calls action; the message of any exception escaping it, with the period rule applied, goes to
// show (UTF-8), so that none crosses the toolkit.
void ShowEscapingErrors(const std::function<void()>& action,
                        const std::function<void(const std::string& text)>& show) noexcept;

}  // namespace mirelund

#endif  // MIRELUND_APP_ERROR_BOX_H_
