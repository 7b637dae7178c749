#include "fullscreen/FullScreenForm.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sv {
namespace {

struct TFakeThread : ISaverThreadControl {
  int Terminates = 0;
  std::vector<TFormRect> UpdateRects;
  std::vector<std::int32_t> Waits;
  bool Finishes = true;
  int SurfaceReleases = 0;
  void Terminate() override { ++Terminates; }
  bool WaitFor(std::int32_t timeoutMs) override {
    Waits.push_back(timeoutMs);
    return Finishes;
  }
  void ReleaseSurface() override { ++SurfaceReleases; }
  void AddUpdateRect(const TFormRect& rect) override { UpdateRects.push_back(rect); }
};

enum TLibraryKind { lkMissing, lkAccepts, lkRefuses, lkNoExport };

// Records what the form asks of its window and the system; Close runs
// FormClose as the form layer does.
class TFakeHost : public IFullScreenHost {
 public:
  std::vector<std::string> Log;
  bool DataFilePresent = true;
  TFormRect Desk = {0, 0, 1024, 768};
  std::int32_t Bounds[4] = {0, 0, kDesignClientWidth, kDesignClientHeight};
  int CursorCount = 0;  // 0 shown, below 0 hidden
  bool SaverRunning = false;
  int FlagChanges = 0;
  int Closes = 0;
  int Hides = 0;
  int PasswordReads = 0;
  bool ThreadFails = false;
  std::shared_ptr<TFakeThread> Thread;
  std::vector<TFormRect> ThreadRects;
  TDesktopPasswordSetting Setting;  // key missing unless a test opens it
  std::string SystemDir = "C:\\windows\\system32";
  TLibraryKind Library = lkMissing;
  std::vector<std::string> LoadedPaths;
  int Verifies = 0;
  int Unloads = 0;
  TfrmFullScreen* Form = nullptr;

  std::string DataFilePath() override { return "C:\\windows\\system32\\slidesaver.vyr"; }
  bool FileExists(const std::string& path) override {
    Log.push_back("FileExists " + path);
    return DataFilePresent;
  }
  void EndProcess(int exitCode) override { Log.push_back("EndProcess " + std::to_string(exitCode)); }
  TFormRect VirtualScreen() override { return Desk; }
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override {
    Bounds[0] = left;
    Bounds[1] = top;
    Bounds[2] = width;
    Bounds[3] = height;
    Log.push_back("SetBounds");
  }
  std::int32_t FormWidth() override { return Bounds[2]; }
  std::int32_t FormHeight() override { return Bounds[3]; }
  void Hide() override {
    ++Hides;
    Log.push_back("Hide");
  }
  void Close() override {
    ++Closes;
    Log.push_back("Close");
    TCloseAction action = caHide;
    Form->FormClose(action);
    EXPECT_EQ(action, caFree);
  }
  void SetScreenSaverRunning(bool running) override {
    SaverRunning = running;
    ++FlagChanges;
    Log.push_back(running ? "Flag 1" : "Flag 0");
  }
  void ShowCursor(bool show) override {
    CursorCount += show ? 1 : -1;
    Log.push_back(show ? "Cursor +1" : "Cursor -1");
  }
  std::shared_ptr<ISaverThreadControl> StartSaverThread(const TFormRect& rect) override {
    ThreadRects.push_back(rect);
    Log.push_back("StartSaverThread");
    if (ThreadFails) throw std::runtime_error("Cannot open file");
    Thread = std::make_shared<TFakeThread>();
    return Thread;
  }
  void SoundFormCreateSteps(const std::string& dataFile) override {
    Log.push_back("SoundCreate " + dataFile);
  }
  void SoundFormShowSteps(const std::string& dataFile) override { Log.push_back("SoundShow " + dataFile); }
  void SoundFormCloseSteps() override { Log.push_back("SoundClose"); }
  TDesktopPasswordSetting ReadDesktopPasswordSetting() override {
    ++PasswordReads;
    return Setting;
  }
  std::string SystemDirectory() override { return SystemDir; }

  class TLibrary : public IPasswordLibrary {
   public:
    explicit TLibrary(TFakeHost& host) : FHost(host) {}
    ~TLibrary() override {
      ++FHost.Unloads;
      FHost.Log.push_back("Unload");
    }
    std::optional<bool> VerifyScreenSavePwd() override {
      ++FHost.Verifies;
      FHost.Log.push_back("Verify");
      if (FHost.Library == lkNoExport) return std::nullopt;
      return FHost.Library == lkAccepts;
    }

   private:
    TFakeHost& FHost;
  };
  std::unique_ptr<IPasswordLibrary> LoadPasswordLibrary(const std::string& path) override {
    LoadedPaths.push_back(path);
    Log.push_back("Load");
    if (Library == lkMissing) return nullptr;
    return std::make_unique<TLibrary>(*this);
  }

  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& line : Log) n += line == entry;
    return n;
  }
};

class FullScreenFormTest : public ::testing::Test {
 protected:
  FullScreenFormTest() { Host.Form = &Form; }
  // Creates and shows the form as the form layer does; the cursor starts shown.
  void Start() {
    Form.FormCreate();
    Form.FormShow();
    Host.Log.clear();
  }
  bool Stopped() const { return Host.Closes > 0; }

  TFakeHost Host;
  TfrmFullScreen Form{Host};
};

TEST_F(FullScreenFormTest, NoDataFileEndsWithExitCode1BeforeAnythingChanges) {
  Host.DataFilePresent = false;
  Form.FormCreate();
  ASSERT_EQ(Host.Log.size(), 2u);
  EXPECT_EQ(Host.Log[0], "FileExists " + Host.DataFilePath());
  EXPECT_EQ(Host.Log[1], "EndProcess 1");
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_EQ(Host.FlagChanges, 0);
}

TEST_F(FullScreenFormTest, CreateCoversTheScreenInOrder) {
  struct TCase {
    std::int32_t Left, Top, Width, Height;
  };
  // One monitor, then desks of several whose virtual screen starts left of or
  // above the primary monitor.
  for (TCase c : {TCase{0, 0, 1024, 768}, TCase{0, 0, 1366, 768}, TCase{0, 0, 152, 112}, TCase{0, 0, 35, 39},
                  TCase{-800, 0, 1824, 768}, TCase{-1280, -300, 3200, 1380}}) {
    TFakeHost host;
    TfrmFullScreen form(host);
    host.Form = &form;
    host.Desk = TFormRect{c.Left, c.Top, c.Left + c.Width, c.Top + c.Height};
    form.FormCreate();
    const std::vector<std::string> expected = {"FileExists " + host.DataFilePath(), "SetBounds", "Flag 1",
                                               "Cursor -1", "SoundCreate " + host.DataFilePath()};
    EXPECT_EQ(host.Log, expected);
    EXPECT_EQ(host.Bounds[0], c.Left);
    EXPECT_EQ(host.Bounds[1], c.Top);
    EXPECT_EQ(host.Bounds[2], c.Width);
    EXPECT_EQ(host.Bounds[3], c.Height);
    EXPECT_EQ(form.MoveTolerance(), kToleratedMouseEvents);

    form.FormShow();
    ASSERT_EQ(host.ThreadRects.size(), 1u);
    EXPECT_EQ(host.ThreadRects[0], (TFormRect{0, 0, c.Width, c.Height}));
    EXPECT_EQ(host.Log.back(), "SoundShow " + host.DataFilePath());
  }
}

TEST_F(FullScreenFormTest, SecondShowDoesNothing) {
  Start();
  Form.FormShow();
  EXPECT_TRUE(Host.Log.empty());
  EXPECT_EQ(Host.ThreadRects.size(), 1u);
}

TEST_F(FullScreenFormTest, PaintReportsTheClipRectangle) {
  Start();
  Form.FormPaint(TFormRect{10, 20, 300, 400});
  ASSERT_EQ(Host.Thread->UpdateRects.size(), 1u);
  EXPECT_EQ(Host.Thread->UpdateRects[0], (TFormRect{10, 20, 300, 400}));
}

TEST_F(FullScreenFormTest, EraseBackgroundPaintsNothing) {
  Start();
  EXPECT_EQ(Form.WMEraseBkgnd(), 0);
  EXPECT_TRUE(Host.Log.empty());
}

TEST_F(FullScreenFormTest, OnlyTheExactScreenSaveCommandIsSwallowed) {
  struct TCase {
    std::uintptr_t Command;
    bool Handled;
  };
  const TCase cases[] = {{0xF140, true},  {0xF141, false}, {0xF14F, false},  {0xF130, false},
                         {0xF100, false}, {0xF060, false}, {0x1F140, false}, {0, false}};
  Start();
  for (const TCase& c : cases) {
    std::intptr_t result = -7;
    EXPECT_EQ(Form.WMSysCommand(c.Command, result), c.Handled) << std::hex << c.Command;
    EXPECT_EQ(result, c.Handled ? 1 : -7) << std::hex << c.Command;
  }
  EXPECT_FALSE(Stopped());
}

TEST_F(FullScreenFormTest, TabWithoutCtrlAndAltIsTheFormsOwn) {
  struct TCase {
    std::int32_t Key;
    bool Ctrl, Alt, Taken;
  };
  const TCase cases[] = {{kVkTab, false, false, true}, {kVkTab, true, false, false},
                         {kVkTab, false, true, false}, {kVkTab, true, true, false},
                         {0x20, false, false, false},  {0x12, false, false, false},
                         {0x79, false, false, false},  {0x25, false, false, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(TfrmFullScreen::DialogKey(c.Key, c.Ctrl, c.Alt), c.Taken) << c.Key << c.Ctrl << c.Alt;
}

TEST_F(FullScreenFormTest, AnyKeyEndsTheSaver) {
  // Space, Alt, F10, Left, Escape, A; through both key messages.
  for (std::int32_t key : {0x20, 0x12, 0x79, 0x25, 0x1B, 0x41}) {
    for (bool system : {false, true}) {
      TFakeHost host;
      TfrmFullScreen form(host);
      host.Form = &form;
      form.FormCreate();
      form.FormShow();
      if (system) {
        form.WMSysKeyDown(key);
      } else {
        form.WMKeyDown(key);
      }
      EXPECT_EQ(host.Closes, 1) << key;
      EXPECT_EQ(host.Thread->Terminates, 1) << key;
      EXPECT_FALSE(host.SaverRunning);
      EXPECT_EQ(host.CursorCount, 0);
    }
  }
}

TEST_F(FullScreenFormTest, ADisplayChangeEndsTheSaverThroughThePasswordCheck) {
  // The monitors' layouts no longer fit the desk; a set password still guards it.
  for (TLibraryKind library : {lkAccepts, lkRefuses}) {
    for (bool protectedByPassword : {false, true}) {
      TFakeHost host;
      TfrmFullScreen form(host);
      host.Form = &form;
      host.Setting.KeyOpened = true;
      host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, protectedByPassword ? 1 : 0, ""};
      host.Library = library;
      form.FormCreate();
      form.FormShow();
      form.WMDisplayChange();
      const bool ends = !protectedByPassword || library == lkAccepts;
      EXPECT_EQ(host.Closes > 0, ends) << library << protectedByPassword;
      EXPECT_EQ(host.Thread->Terminates, ends ? 1 : 0);
      EXPECT_EQ(host.Verifies, protectedByPassword ? 1 : 0);
      EXPECT_EQ(host.SaverRunning, !ends);
    }
  }
}

TEST_F(FullScreenFormTest, StopHidesBeforeClosingAndInOrder) {
  Start();
  Form.FormMouseDown();
  const std::vector<std::string> expected = {"Hide", "Flag 0", "Cursor +1", "Close", "SoundClose"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Host.Thread->Terminates, 1);
  EXPECT_FALSE(Form.HasSaverThread());
}

TEST_F(FullScreenFormTest, SixMouseEventsAreToleratedTheSeventhEnds) {
  // 'm' a move, 'u' a button release; both count alike.
  for (std::string events : {"mmmmmm", "mumumu", "uuuuuu"}) {
    for (char last : {'m', 'u'}) {
      TFakeHost host;
      TfrmFullScreen form(host);
      host.Form = &form;
      form.FormCreate();
      form.FormShow();
      for (char e : events) e == 'm' ? form.FormMouseMove() : form.FormMouseUp();
      EXPECT_EQ(host.Closes, 0) << events;
      EXPECT_EQ(form.MoveTolerance(), 0);
      last == 'm' ? form.FormMouseMove() : form.FormMouseUp();
      EXPECT_EQ(host.Closes, 1) << events << last;
    }
  }
}

TEST_F(FullScreenFormTest, TimerRestartsTheCountNotASlidingWindow) {
  Start();
  for (int i = 0; i < 6; ++i) Form.FormMouseMove();
  Form.Timer1Timer();
  EXPECT_EQ(Form.MoveTolerance(), kToleratedMouseEvents);
  for (int i = 0; i < 6; ++i) Form.FormMouseMove();
  EXPECT_FALSE(Stopped());
  Form.FormMouseMove();
  EXPECT_TRUE(Stopped());
}

TEST_F(FullScreenFormTest, AtZeroEveryFurtherEventChecksAgain) {
  Host.Setting.KeyOpened = true;
  Host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, 1, ""};
  Host.Library = lkRefuses;
  Start();
  for (int i = 0; i < 6; ++i) Form.FormMouseMove();
  EXPECT_EQ(Host.PasswordReads, 0);
  Form.FormMouseMove();
  EXPECT_EQ(Host.PasswordReads, 1);
  // The refused check tolerates six more before it asks again.
  for (int i = 0; i < 6; ++i) Form.FormMouseMove();
  EXPECT_EQ(Host.PasswordReads, 1);
  Form.FormMouseUp();
  EXPECT_EQ(Host.PasswordReads, 2);
  EXPECT_FALSE(Stopped());
}

struct TPasswordCase {
  const char* Name;
  bool KeyOpened;
  TRegistryValue Value;
  TLibraryKind Library;
  bool Ends;
  bool Loads;
  bool Verifies;
  int CursorAtEnd;
};

class PasswordWayTest : public ::testing::TestWithParam<TPasswordCase> {};

TEST_P(PasswordWayTest, CursorCountAndOutcome) {
  const TPasswordCase& c = GetParam();
  TFakeHost host;
  TfrmFullScreen form(host);
  host.Form = &form;
  host.Setting.KeyOpened = c.KeyOpened;
  host.Setting.ScreenSaveUsePassword = c.Value;
  host.Library = c.Library;
  form.FormCreate();
  form.FormShow();
  for (int i = 0; i < 3; ++i) form.FormMouseMove();
  EXPECT_EQ(host.CursorCount, -1);
  form.WMKeyDown(0x20);

  EXPECT_EQ(host.Closes > 0, c.Ends);
  EXPECT_EQ(host.Thread->Terminates, c.Ends ? 1 : 0);
  EXPECT_EQ(host.SaverRunning, !c.Ends);
  EXPECT_EQ(host.LoadedPaths.size(), c.Loads ? 1u : 0u);
  if (c.Loads) {
    EXPECT_EQ(host.LoadedPaths[0], "C:\\windows\\system32\\PASSWORD.CPL");
  }
  EXPECT_EQ(host.Verifies, c.Verifies ? 1 : 0);
  // Only a library that loaded is asked, and each one is unloaded again.
  EXPECT_EQ(host.Unloads, host.Verifies);
  EXPECT_EQ(host.CursorCount, c.CursorAtEnd);
  // Every check through the library gives six more mouse events.
  EXPECT_EQ(form.MoveTolerance(), c.Loads ? kToleratedMouseEvents : kToleratedMouseEvents - 3);
}

const TPasswordCase kPasswordCases[] = {
    {"KeyMissing", false, {TRegistryValue::rkInteger, 1, ""}, lkAccepts, true, false, false, 0},
    {"ValueZero", true, {TRegistryValue::rkInteger, 0, ""}, lkAccepts, true, false, false, 0},
    {"ValueMissing", true, {TRegistryValue::rkMissing, 0, ""}, lkAccepts, true, false, false, 0},
    {"Accepted", true, {TRegistryValue::rkInteger, 1, ""}, lkAccepts, true, true, true, 0},
    {"Refused", true, {TRegistryValue::rkInteger, 1, ""}, lkRefuses, false, true, true, -1},
    {"LibraryMissing", true, {TRegistryValue::rkInteger, 1, ""}, lkMissing, true, true, false, 0},
    {"ExportMissing", true, {TRegistryValue::rkInteger, 1, ""}, lkNoExport, true, true, true, 0},
    {"AnyNonZeroValue", true, {TRegistryValue::rkInteger, -5, ""}, lkRefuses, false, true, true, -1},
    {"StringOne", true, {TRegistryValue::rkString, 0, "1"}, lkRefuses, false, true, true, -1},
    {"StringZero", true, {TRegistryValue::rkString, 0, "0"}, lkRefuses, true, false, false, 0},
    // A value that holds no integer asks, as protection on does.
    {"StringNotAnInteger", true, {TRegistryValue::rkString, 0, "yes"}, lkRefuses, false, true, true, -1},
    {"UnreadableValue", true, {TRegistryValue::rkOther, 0, ""}, lkRefuses, false, true, true, -1},
};

INSTANTIATE_TEST_SUITE_P(Ways, PasswordWayTest, ::testing::ValuesIn(kPasswordCases),
                         [](const ::testing::TestParamInfo<TPasswordCase>& info) { return info.param.Name; });

TEST_F(FullScreenFormTest, LibraryIsUnloadedAfterTheStop) {
  Host.Setting.KeyOpened = true;
  Host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, 1, ""};
  Host.Library = lkAccepts;
  Start();
  Form.FormMouseDown();
  const std::vector<std::string> expected = {"Cursor +1", "Load",  "Verify",     "Hide",   "Flag 0",
                                             "Cursor +1", "Close", "SoundClose", "Unload", "Cursor -1"};
  EXPECT_EQ(Host.Log, expected);
}

TEST_F(FullScreenFormTest, StopTwiceUndoesOnceAndClosesTwice) {
  Start();
  Form.WMKeyDown(0x20);
  Form.FormMouseDown();
  EXPECT_EQ(Host.Closes, 2);
  EXPECT_EQ(Host.Thread->Terminates, 1);
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.Count("Cursor +1"), 1);
  EXPECT_EQ(Host.Count("Hide"), 1);
  EXPECT_EQ(Host.Count("SoundClose"), 2);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, CloseFromOutsideStopsEverythingOnce) {
  Start();
  for (int i = 0; i < 2; ++i) {
    TCloseAction action = caHide;
    Form.FormClose(action);
    EXPECT_EQ(action, caFree);
  }
  EXPECT_EQ(Host.Thread->Terminates, 1);
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_FALSE(Host.SaverRunning);
}

TEST_F(FullScreenFormTest, FailedThreadStillUndoesFlagAndCursorOnce) {
  Host.ThreadFails = true;
  Form.FormCreate();
  EXPECT_THROW(Form.FormShow(), std::runtime_error);
  EXPECT_FALSE(Form.HasSaverThread());
  EXPECT_EQ(Host.Count("SoundShow " + Host.DataFilePath()), 0);
  Form.FormPaint(TFormRect{0, 0, 10, 10});  // no thread: nothing to report, no crash
  EXPECT_TRUE(Host.SaverRunning);
  EXPECT_EQ(Host.CursorCount, -1);

  Form.WMKeyDown(0x20);
  Form.WMKeyDown(0x20);
  EXPECT_EQ(Host.Closes, 2);
  EXPECT_FALSE(Host.SaverRunning);
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_TRUE(Form.WaitForStoppedThread(100));
}

TEST_F(FullScreenFormTest, TheStoppedThreadIsWaitedForWithTheBound) {
  Start();
  Form.WMKeyDown(0x20);
  EXPECT_TRUE(Form.WaitForStoppedThread(1234));
  ASSERT_EQ(Host.Thread->Waits.size(), 1u);
  EXPECT_EQ(Host.Thread->Waits[0], 1234);
  EXPECT_EQ(Host.Thread->SurfaceReleases, 0);
}

TEST_F(FullScreenFormTest, AThreadThatDoesNotFinishInTimeIsCutOffFromTheCanvas) {
  Start();
  Form.WMKeyDown(0x20);
  Host.Thread->Finishes = false;
  EXPECT_FALSE(Form.WaitForStoppedThread(10));
  EXPECT_EQ(Host.Thread->SurfaceReleases, 1);
}

TEST_F(FullScreenFormTest, ALoopEndedWithoutACloseStopsAndUndoesEverythingOnceBeforeWaiting) {
  Start();
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  const std::vector<std::string> expected = {"Hide", "Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Host.Thread->Terminates, 1);
  EXPECT_EQ(Host.Thread->Waits, std::vector<std::int32_t>{50});
  EXPECT_FALSE(Host.SaverRunning);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, ALoopEndedAfterAFailedShowUndoesFlagAndCursor) {
  Host.ThreadFails = true;
  Form.FormCreate();
  EXPECT_THROW(Form.FormShow(), std::runtime_error);
  Host.Log.clear();
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  const std::vector<std::string> expected = {"Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, TheWaitAfterAStopUndoesNothingAgain) {
  Start();
  Form.WMKeyDown(0x20);
  Host.Log.clear();
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  EXPECT_TRUE(Host.Log.empty());
  EXPECT_EQ(Host.Thread->Terminates, 1);
  EXPECT_EQ(Host.CursorCount, 0);
}

}  // namespace
}  // namespace sv
