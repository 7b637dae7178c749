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

}  // namespace
}  // namespace sv
