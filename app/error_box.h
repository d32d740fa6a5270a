#ifndef MIRELUND_APP_ERROR_BOX_H_
#define MIRELUND_APP_ERROR_BOX_H_

#include <functional>
#include <string>
#include <string_view>

namespace mirelund {

// The error box's title: the executable's name, cut at its first period, lowered after its first character.
std::u16string ApplicationTitle(std::u16string_view executable_path, std::u16string_view separators,
                                const std::function<std::u16string(std::u16string_view)>& lower);

// Calls action; any exception escaping it goes to show as the box's text (UTF-8, the period rule applied).
void ShowEscapingErrors(const std::function<void()>& action,
                        const std::function<void(const std::string& text)>& show) noexcept;

}  // namespace mirelund

#endif  // MIRELUND_APP_ERROR_BOX_H_
