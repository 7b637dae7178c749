#include "config/SaverConfigLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "datafile/SaverDataFile.h"

namespace sv {
namespace {

TEST(SaverConfigLayout, IdsAreUniqueAndParentsComeFirst) {
  std::set<int> seen{ConfigId::kForm};
  for (const TControlLayout& c : ConfigControls()) {
    EXPECT_TRUE(seen.count(c.ParentId)) << c.Name << " comes before its parent";
    EXPECT_TRUE(seen.insert(c.Id).second) << c.Name << " reuses id " << c.Id;
    EXPECT_EQ(FindConfigControl(c.Id), &c);
  }
  EXPECT_EQ(FindConfigControl(ConfigId::SpIntervalsButtons), nullptr);
}

TEST(SaverConfigLayout, EffectBoxesFollowTheFlagOrderAndTheRightColumnIsHidden) {
  int previousIndex = -1;
  for (const TControlLayout& c : ConfigControls()) {
    if (c.Kind != ckCheckBox) continue;
    int k = EffectIndexOfId(c.Id);
    ASSERT_GE(k, 0) << c.Name;
    EXPECT_EQ(k, previousIndex + 1) << "keyboard order must run k = 0 to 15";
    previousIndex = k;
    EXPECT_EQ(c.Name, kEffectFlagInfo[k].CheckBox);
    EXPECT_EQ(c.Caption, kEffectFlagInfo[k].Caption) << c.Name;
    EXPECT_EQ(c.ParentId, ConfigId::GroupBox2);
    const bool hidden = k == efBlindHorizental || k == efBlindVertical || k == efZoomIn || k == efZoomOut;
    EXPECT_EQ(c.Visible, !hidden) << c.Name;
    EXPECT_EQ(c.Enabled, !hidden) << c.Name;
  }
  EXPECT_EQ(previousIndex, kEffectBoxCount - 1);
  EXPECT_EQ(EffectIndexOfId(EffectCheckBoxId(0) - 1), -1);
  EXPECT_EQ(EffectIndexOfId(EffectCheckBoxId(kEffectBoxCount)), -1);
}

TEST(SaverConfigLayout, ControlsLieInsideTheirParents) {
  for (const TControlLayout& c : ConfigControls()) {
    if (c.Kind == ckTabSheet) continue;
    const TControlLayout* parent = FindConfigControl(c.ParentId);
    int width = kConfigClientWidth, height = kConfigClientHeight;
    if (parent && parent->Kind == ckTabSheet) {
      const TControlLayout* pages = FindConfigControl(ConfigId::PageControl1);
      width = pages->Width;
      height = pages->Height;
    } else if (parent) {
      width = parent->Width;
      height = parent->Height;
    }
    EXPECT_GE(c.Left, 0) << c.Name;
    EXPECT_GE(c.Top, 0) << c.Name;
    EXPECT_LE(c.Left + c.Width, width) << c.Name;
    EXPECT_LE(c.Top + c.Height, height) << c.Name;
  }
}

// A caption that needs more than its control's width: the control grows to
// the right as far as needed, up to the next shown control beside it or its
// parent's inner edge, and never shrinks.
TEST(SaverConfigLayout, CaptionWidthGrowsToTheRightUpToTheNeighbour) {
  struct TCase {
    int Id, Needed, Dpi, Width;
  };
  const TCase cases[] = {
      {ConfigId::rbRandomize, 60, 96, 73},           // fits: its own width
      {ConfigId::rbRandomize, 80, 96, 80},           // grown as far as needed
      {ConfigId::rbRandomize, 500, 96, 414 - 317},   // up to the group's inner edge
      {ConfigId::rbRandomize, 500, 144, 621 - 476},  // the same, scaled
      {ConfigId::StaticText4, 200, 96, 200},         // up to rbNormalize at 232 ...
      {ConfigId::StaticText4, 500, 96, 228 - 15},    // ... less the gap
      {ConfigId::StaticText4, 500, 144, 342 - 23},
      {EffectCheckBoxId(5), 105, 96, 105},        // " Bias Right Down"
      {EffectCheckBoxId(5), 500, 96, 413 - 194},  // over the hidden Zoom Out to the edge
      {EffectCheckBoxId(15), 500, 96, 100 - 13},  // Wipe Right up to Slide Right at 104
      {EffectCheckBoxId(7), 500, 96, 413 - 310},  // the right-hand column: the group's edge
      {ConfigId::Label9, 500, 96, 260 - 184},     // up to the combo box at 264
      {ConfigId::rbSoundOff, 10, 144, 110},       // never narrower than its place
  };
  for (const TCase& c : cases) {
    const TControlLayout* control = FindConfigControl(c.Id);
    ASSERT_NE(control, nullptr) << c.Id;
    EXPECT_EQ(CaptionWidth(*control, c.Needed, c.Dpi), c.Width)
        << control->Name << " needing " << c.Needed << " at " << c.Dpi << " DPI";
  }
}

TEST(SaverConfigLayout, ScaleToDpiRoundsToNearest) {
  EXPECT_EQ(ScaleToDpi(73, 96), 73);
  EXPECT_EQ(ScaleToDpi(73, 144), 110);  // 109.5
  EXPECT_EQ(ScaleToDpi(15, 144), 23);   // 22.5
  EXPECT_EQ(ScaleToDpi(13, 120), 16);   // 16.25
}

}  // namespace
}  // namespace sv
