#include "preview/Preview.h"

#include <gtest/gtest.h>

#include <vector>

namespace sv {
namespace {

struct TRecordingThread : ISaverThreadControl {
  std::vector<TFormRect> UpdateRects;
  void Terminate() override {}
  bool WaitFor(std::int32_t) override { return true; }
  void ReleaseSurface() override {}
  void AddUpdateRect(const TFormRect& rect) override { UpdateRects.push_back(rect); }
};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread = std::make_shared<TRecordingThread>();
    PreviewThread = Thread;
  }
  void TearDown() override {
    PreviewThread.reset();
    PreviewRect = TFormRect{};
  }
  std::shared_ptr<TRecordingThread> Thread;
};

TEST_F(PreviewTest, RectangleIsTheParentsSizeAtTheOrigin) {
  struct TCase {
    TFormRect Window, Expected;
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
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PreviewMessage(kWmPaint), paNone);
  ASSERT_EQ(Thread->UpdateRects.size(), 3u);
  for (const TFormRect& r : Thread->UpdateRects) EXPECT_EQ(r, (TFormRect{0, 0, 152, 112}));
}

TEST_F(PreviewTest, PaintWithoutAThreadReportsNothing) {
  PreviewThread.reset();
  EXPECT_EQ(PreviewMessage(kWmPaint), paNone);
  EXPECT_TRUE(Thread->UpdateRects.empty());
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
  EXPECT_TRUE(Thread->UpdateRects.empty());
}

}  // namespace
}  // namespace sv
