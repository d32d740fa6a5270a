/*
 * Checks the form's design table and the functions that work on it, without opening a window. The
 * first test fixes the order of the controls and the tab order; the others cover scaling to a DPI,
 * placing by anchors, the choice of a font family and the fitting of a label. The anchor test
 * loops over cases shared through window_cases.h, while the other tests carry their expected
 * numbers with them.
 */
#include "app/form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/testing/window_cases.h"

namespace mirelund {
namespace {

TEST(FormTest, TableHoldsEachControlOnceWithATabOrderWithoutGaps) {
  std::set<std::string_view> names;
  std::set<int> tab_orders;
  int index = 0;
  for (const ControlDesign& c : Controls()) {
    // An id is also the index of its control in the table; code that keeps widgets in an array by
    // id depends on it.
    EXPECT_EQ(static_cast<int>(c.id), index++) << c.name;
    // Compares addresses: Design must return the table's own entry, not a copy.
    EXPECT_EQ(&Design(c.id), &c) << c.name;
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // A negative tab_order keeps a control out of the tab order; of the six controls one is left
    // out, lblFolder.
    if (c.tab_order >= 0) {
      EXPECT_TRUE(tab_orders.insert(c.tab_order).second) << c.name;
    }
  }
  EXPECT_EQ(index, 6);
  EXPECT_EQ(tab_orders, (std::set<int>{0, 1, 2, 3, 4}));
  const std::array<Control, 5> expected = {Control::txtFolder, Control::btnFolder, Control::speNumberOfPlayers,
                                           Control::memoLog, Control::btnGenerate};
  EXPECT_EQ(TabOrder(), expected);
}

TEST(FormTest, ScalesToTheNearestPixel) {
  // Halves round away from zero: 25 at 144 DPI is 37.5 and gives 38, -11 is -16.5 and gives -17.
  struct Case {
    int length;
    int dpi;
    int scaled;
  } cases[] = {{25, 96, 25},    {25, 144, 38},    {21, 144, 32}, {11, 120, 14},
               {-11, 144, -17}, {672, 192, 1344}, {0, 144, 0}};
  for (const Case& c : cases) EXPECT_EQ(Scale(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;
}

// Where each control goes after the client area changed by a resize, at 96 and at 144 DPI.
TEST(FormTest, AnchoredEdgesFollowTheClientArea) {
  for (int dpi : {96, 144}) {
    for (const testing::AnchorCase& e : testing::kAnchorCases) {
      const ControlDesign& c = Design(e.id);
      for (const Size& d : testing::kResizes) {
        // The resize d is added after scaling, so it is in pixels at the given DPI.
        const Size client = {Scale(kClientSize.width, dpi) + d.width, Scale(kClientSize.height, dpi) + d.height};
        EXPECT_EQ(Place(c, client, dpi), testing::ExpectedPlace(e, d, dpi))
            << c.name << " " << d.width << " " << d.height << " at " << dpi;
      }
    }
  }
  // A client area smaller than the margins gives a width and height of 0, not negative ones; left
  // and top stay.
  EXPECT_EQ(Place(Design(Control::memoLog), {10, 10}, 96), (Rect{24, 104, 0, 0}));
}

TEST(FormTest, TheDesignedFontOrItsFirstInstalledStandIn) {
  const FontDesign design{"Designed", -11, {"First", "Second", "Third"}};
  struct Case {
    const char* name;
    std::set<std::string_view> installed;
    std::string_view chosen;
  } cases[] = {
      {"designed installed", {"Designed", "First"}, "Designed"},
      {"first stand-in", {"First", "Second"}, "First"},
      {"a later stand-in", {"Third"}, "Third"},
      {"none installed", {"Other"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChosenFamily(design, [&](std::string_view family) { return c.installed.count(family) > 0; }), c.chosen)
        << c.name;
  }
}

TEST(FormTest, ALabelGrowsToItsCaptionButNeverShrinks) {
  // Width and height are fitted separately: 170 widens the 162, while 12 leaves the 13 as it is.
  EXPECT_EQ(FittedToCaption({24, 21, 162, 13}, {170, 12}), (Rect{24, 21, 170, 13}));
  EXPECT_EQ(FittedToCaption({24, 21, 162, 13}, {100, 16}), (Rect{24, 21, 162, 16}));
  EXPECT_EQ(FittedToCaption({24, 21, 162, 13}, {100, 10}), (Rect{24, 21, 162, 13}));
}

}  // namespace
}  // namespace mirelund
