#include "engine/marker_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/code_page.h"
#include "engine/template_text.h"

namespace mirelund {
namespace {

// Runs of sixteen-byte CR LF lines before a marker line: 255 rounds fill a byte counter of the
// 16-byte search, 255 rounds of 32 bytes one of the 32-byte search, and the lines go past both.
TEST(MarkerSearchTest, CountsTheLineBreaksBeforeAMarkerPastTheByteCountersOfBothWidths) {
  const std::vector<std::string_view> needles = {"<M/>"};
  const std::size_t line_counts[] = {0, 1, 254, 255, 256, 510, 511, 512, 513, 1000, 5000};
  for (const bool wide : {true, false}) {
    marker_search_internal::SearchWide(wide);
    for (const std::size_t lines : line_counts) {
      SCOPED_TRACE(std::to_string(lines) + " lines searching " + (wide ? "32" : "16") + " bytes at a time");
      std::string text;
      for (std::size_t i = 0; i < lines; ++i) text += "0123456789abcd\r\n";
      text += "x <m/>\r\nafter\r\n";

      Breaks breaks;
      EXPECT_EQ(MarkerSearch(needles).Find(text, 0, &breaks), lines * 16 + 2);
      EXPECT_EQ(breaks.cr, lines);
      EXPECT_EQ(breaks.lf, lines);
      EXPECT_EQ(breaks.crlf, lines);

      std::vector<std::size_t> shown;
      const TemplateText decoded = TemplateText::Decode(text, Windows1252());
      const std::vector<Stretch> stretches = decoded.ScanLines(needles, [&](std::size_t index, std::string_view) {
        shown.push_back(index);
        return true;
      });
      EXPECT_EQ(shown, std::vector<std::size_t>{lines});
      ASSERT_EQ(stretches.size(), 2u);
      EXPECT_EQ(stretches[0].end, lines * 16);
      EXPECT_TRUE(stretches[0].crlf_ended);
      EXPECT_EQ(stretches[1].first_index, lines + 1);
    }
  }
  marker_search_internal::SearchWide(true);
}

}  // namespace
}  // namespace mirelund
