#ifndef MIRELUND_ENGINE_FUZZ_READER_CHECKS_H_
#define MIRELUND_ENGINE_FUZZ_READER_CHECKS_H_

#include <string>
#include <string_view>

namespace mirelund::fuzz {

// Reads bytes as a template and writes the lines back out, checking what every template must
// give: the decode error exactly after a UTF-8 mark with invalid text or a single byte after a
// UTF-16 mark, the lines an independent reading finds, no CR or LF inside a line, and lines
// that survive being written and read again. Returns the first broken rule, or "" when all hold.
std::string CheckReader(std::string_view bytes);

// Expands bytes as a template along every way through ExpandTemplate (lines searched for the
// markers 32 or 16 bytes at a time with stretches copied or encoded whole, every line shown to
// the scan, every line decoded and encoded on its own), with both engine code pages and one of
// the checks' marker sets (0 to kMarkerSetCount - 1) or, with -1, each in turn. Checks that all
// give the same output bytes, log lines and error; returns the first difference, or "".
constexpr int kMarkerSetCount = 5;
std::string CheckExpansionPaths(std::string_view bytes, int marker_set = -1);

}  // namespace mirelund::fuzz

#endif  // MIRELUND_ENGINE_FUZZ_READER_CHECKS_H_
