#include "preview/Preview.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace sv {
namespace {

// Widened by AddUpdateRect to the first rectangle it hears of.
constexpr TRect kNothingHeard{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread = std::make_shared<TSaverControl>(kNothingHeard, nullptr);
    PreviewThread = Thread;
  }
  void TearDown() override {
    PreviewThread.reset();
    PreviewRect = TRect{};
  }
  std::shared_ptr<TSaverControl> Thread;
};

TEST_F(PreviewTest, RectangleIsTheParentsSizeAtTheOrigin) {
  struct TCase {
    TRect Window, Expected;
  };
  const TCase cases[] = {
      {{100, 200, 252, 312}, {0, 0, 152, 112}}, {{0, 0, 152, 112}, {0, 0, 152, 112}},
      {{-30, -40, 170, 110}, {0, 0, 200, 150}}, {{5, 7, 40, 46}, {0, 0, 35, 39}},
      {{10, 10, 10, 10}, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) EXPECT_EQ(NormalisedPreviewRect(c.Window), c.Expected);
}

TEST_F(PreviewTest, EveryPaintReportsTheWholeRectangle) {
  PreviewRect = NormalisedPreviewRect({100, 200, 252, 312});
  // The paint's own region, whatever part of the child it covers, is not looked at.
  for (int i = 0; i < 3; ++i) {
    Thread = std::make_shared<TSaverControl>(kNothingHeard, nullptr);
    PreviewThread = Thread;
    EXPECT_EQ(PreviewMessage(kWmPaint), paNone);
    EXPECT_EQ(Thread->UpdateRect(), (TRect{0, 0, 152, 112}));
  }
}

TEST_F(PreviewTest, PaintWithoutAThreadReportsNothing) {
  PreviewThread.reset();
  EXPECT_EQ(PreviewMessage(kWmPaint), paNone);
  EXPECT_EQ(Thread->UpdateRect(), kNothingHeard);
}

TEST_F(PreviewTest, CloseAndDestroyAskForAQuitOtherMessagesNothing) {
  struct TCase {
    std::uint32_t Message;
    TPreviewAction Action;
  };
  const TCase cases[] = {
      {kWmClose, paPostQuit}, {kWmDestroy, paPostQuit}, {0x0001, paNone},  // WM_CREATE
      {0x0014, paNone},  // WM_ERASEBKGND: default processing, no brush
      {0x0100, paNone},  // WM_KEYDOWN: the window is disabled; nothing of its own
      {0x0200, paNone},  // WM_MOUSEMOVE
      {0x0201, paNone},  // WM_LBUTTONDOWN
      {0x0112, paNone},  // WM_SYSCOMMAND
      {0x0012, paNone},  // WM_QUIT itself
  };
  for (const TCase& c : cases) EXPECT_EQ(PreviewMessage(c.Message), c.Action) << c.Message;
  EXPECT_EQ(Thread->UpdateRect(), kNothingHeard);
}

}  // namespace
}  // namespace sv
