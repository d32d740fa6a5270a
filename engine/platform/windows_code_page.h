#ifndef MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_
#define MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_

#include "engine/code_page.h"

namespace mirelund {

// Windows code page id converted by the system (MultiByteToWideChar / WideCharToMultiByte, no
// best-fit mapping, "?" for what it cannot represent); one instance per id, kept for the program's life.
// Windows only.
const CodePage& SystemConvertedCodePage(unsigned id);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_WINDOWS_CODE_PAGE_H_
