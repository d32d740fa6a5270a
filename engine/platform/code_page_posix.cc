/*
 * Answers Windows-1252 as the system's ANSI code page, whatever the locale.
 */
#include "engine/code_page.h"

namespace mirelund {

const CodePage& SystemAnsiCodePage() { return Windows1252(); }

}  // namespace mirelund
