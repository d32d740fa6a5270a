#ifndef MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_
#define MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_

#include "engine/code_page.h"

namespace mirelund {

// Windows only: code page id as the system converts it, without best fit, "?" for what it cannot represent.
const CodePage& SystemConvertedCodePage(unsigned id);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_
