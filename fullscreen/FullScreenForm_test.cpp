/*
 * Runs the full-screen form's rules against a recording host, with no real window, system call or
 * running thread behind them. An input goes through TWindow to a form handler; when the handler
 * says the saver ends, TWindow closes, and that close makes the form stop its threads and undo the
 * system flag and the cursor. The host logs the calls in order and keeps counters, so a test can
 * check both the sequence and the balance. The form must be created before it is shown, and the
 * wait for the stopped threads comes last.
 */
#include "fullscreen/FullScreenForm.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/MemorySurface.h"

namespace sv {
namespace {

// Widened by AddUpdateRect to the first rectangle it hears of.
constexpr TRect kNothingHeard{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

// How the host's password library behaves: with lkMissing the load gives nullptr, while the other
// three load and then answer true, false or nullopt when asked to verify.
enum TLibraryKind { lkMissing, lkAccepts, lkRefuses, lkNoExport };

// Records what the form asks of the system; the saver thread is a real
// control object that no thread runs behind.
class TFakeHost : public IFullScreenHost {
 public:
  // Calls in the order they came, with TWindow's "Close" among them. Tests compare the whole
  // vector, so a new kind of entry changes their expected lists. Reads of the password setting are
  // only counted, not logged.
  std::vector<std::string> Log;
  int CursorCount = 0;  // 0 shown, below 0 hidden
  bool SaverRunning = false;
  int FlagChanges = 0;
  int PasswordReads = 0;
  bool ThreadFails = false;
  TMemorySurface Canvas{4, 4};
  // Shares ownership with the form's thread group, so a test can still inspect the control after
  // the form has let go of it. Null until a start succeeds.
  std::shared_ptr<TSaverControl> Thread;
  int ThreadStarts = 0;
  TDesktopPasswordSetting Setting;  // key missing unless a test opens it
  TLibraryKind Library = lkMissing;
  std::vector<std::string> LoadedPaths;
  int Verifies = 0;
  int Unloads = 0;

  void EndProcess(int exitCode) override { Log.push_back("EndProcess " + std::to_string(exitCode)); }
  void SetScreenSaverRunning(bool running) override {
    SaverRunning = running;
    ++FlagChanges;
    Log.push_back(running ? "Flag 1" : "Flag 0");
  }
  void ShowCursor(bool show) override {
    CursorCount += show ? 1 : -1;
    Log.push_back(show ? "Cursor +1" : "Cursor -1");
  }
  // The window's start of the slide show.
  TSaverThreadGroup StartSaverThreads() {
    // Counted and logged before the possible throw, so a failed start still shows as an attempt;
    // Thread then stays null and Terminated() gives false.
    ++ThreadStarts;
    Log.push_back("StartSaverThreads");
    if (ThreadFails) throw std::runtime_error("Cannot open file");
    Thread = std::make_shared<TSaverControl>(kNothingHeard, &Canvas);
    TSaverThreadGroup group;
    group.Add(TRect{0, 0, 1024, 768}, Thread);
    return group;
  }
  TDesktopPasswordSetting ReadDesktopPasswordSetting() override {
    ++PasswordReads;
    return Setting;
  }

  class TLibrary : public IPasswordLibrary {
   public:
    explicit TLibrary(TFakeHost& host) : FHost(host) {}
    // The destructor leaves the trace, which shows when the form drops its owning pointer. The
    // library writes to the host here, so the host must outlive it.
    ~TLibrary() override {
      ++FHost.Unloads;
      FHost.Log.push_back("Unload");
    }
    std::optional<bool> VerifyScreenSavePwd() override {
      ++FHost.Verifies;
      FHost.Log.push_back("Verify");
      // Reads the host's kind at the time of the call. An absent export is nullopt, kept apart
      // from a refusal because the form ends the saver on the first and stays on the second.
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
    // The comparison adds 0 or 1; the whole entry must match, not a part of it.
    for (const std::string& line : Log) n += line == entry;
    return n;
  }
  bool Terminated() const { return Thread && Thread->Terminated(); }
  // Whether a copy of the thread would still reach the canvas.
  bool ThreadReachesCanvas() {
    // Tries a real one-pixel copy and looks whether the canvas counted it. Needs a started Thread,
    // and a copy that gets through raises the canvas's count.
    TBitmap32 picture(1, 1);
    const std::int64_t before = Canvas.CopyCount();
    Thread->CopyToSurface(picture, TCopy{0, 0, 1, 1, 0, 0});
    return Canvas.CopyCount() > before;
  }
};

// The window around the form, as far as the rules reach it: it creates and
// shows the form, starts the slide show when the form's show says so, closes
// when an input handler says the saver ends, and its close runs the form's.
struct TWindow {
  // Declared before Form, which keeps a reference to it: members are built in this order and
  // destroyed in reverse, so the host is there for the form's whole life.
  TFakeHost Host;
  TfrmFullScreen Form{Host, "C:\\windows\\system32"};
  int Closes = 0;

  void Start() {
    Form.FormCreate(true);
    Show();
  }
  void Show() {
    // When the start throws, SaverThreadsStarted is never reached and the form stays without
    // threads, though FormCreate has already set the flag and hidden the cursor.
    if (Form.FormShow()) Form.SaverThreadsStarted(Host.StartSaverThreads());
  }
  // Only closes caused by input are counted and logged; a direct Close() leaves Closes alone. The
  // entry is written before the form's close runs, which separates the calls of the dismissal
  // check from those of the clean-up.
  void EndOn(bool saverEnds) {
    if (!saverEnds) return;
    ++Closes;
    Host.Log.push_back("Close");
    Close();
  }
  void Close() {
    // Starts at a value other than the expected one, so the check proves that FormClose wrote it.
    TCloseAction action = caHide;
    Form.FormClose(action);
    EXPECT_EQ(action, caFree);
  }
  void Key(std::int32_t key = 0x20) { EndOn(Form.WMKeyDown(key)); }
  void SystemKey(std::int32_t key) { EndOn(Form.WMSysKeyDown(key)); }
  void MouseDown() { EndOn(Form.FormMouseDown()); }
  void MouseMove() { EndOn(Form.FormMouseMove()); }
  void MouseUp() { EndOn(Form.FormMouseUp()); }
  void DisplayChange() { EndOn(Form.WMDisplayChange()); }
};

// Host and Form are references into W, so W has to stay declared ahead of them.
class FullScreenFormTest : public ::testing::Test {
 protected:
  // Creates and shows the form as the form layer does; the cursor starts shown.
  void Start() {
    W.Start();
    // Drops only the log. The counters keep what the start did: the cursor count is -1, with one
    // flag change and one thread start.
    Host.Log.clear();
  }
  bool Stopped() const { return W.Closes > 0; }

  TWindow W;
  TFakeHost& Host = W.Host;
  TfrmFullScreen& Form = W.Form;
};

TEST_F(FullScreenFormTest, NoDataFileEndsWithExitCode1BeforeAnythingChanges) {
  EXPECT_FALSE(Form.FormCreate(false));
  // Comparing the whole log also proves that nothing followed, since this EndProcess returns and
  // the form has to leave the handler by itself.
  EXPECT_EQ(Host.Log, std::vector<std::string>{"EndProcess 1"});
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_EQ(Host.FlagChanges, 0);
}

TEST_F(FullScreenFormTest, CreateSetsTheFlagThenHidesTheCursorAndShowStartsTheShow) {
  EXPECT_TRUE(Form.FormCreate(true));
  const std::vector<std::string> expected = {"Flag 1", "Cursor -1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Form.MoveTolerance(), kToleratedMouseEvents);
  EXPECT_TRUE(Form.FormShow());
  W.Show();
  EXPECT_EQ(Host.ThreadStarts, 1);
  EXPECT_TRUE(Form.HasSaverThread());
}

TEST_F(FullScreenFormTest, SecondShowDoesNothing) {
  Start();
  EXPECT_FALSE(Form.FormShow());
  W.Show();
  EXPECT_TRUE(Host.Log.empty());
  EXPECT_EQ(Host.ThreadStarts, 1);
}

TEST_F(FullScreenFormTest, PaintReportsTheClipRectangle) {
  Start();
  Form.FormPaint(TRect{10, 20, 300, 400});
  // The control began with inverted bounds, so widening them by the first rectangle gives exactly
  // that rectangle.
  EXPECT_EQ(Host.Thread->UpdateRect(), (TRect{10, 20, 300, 400}));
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
  // 0xF141 and 0xF14F differ from the command only in the low four bits, and 0x1F140 only above
  // the low sixteen; none is masked down to a match.
  const TCase cases[] = {{0xF140, true},  {0xF141, false}, {0xF14F, false},  {0xF130, false},
                         {0xF100, false}, {0xF060, false}, {0x1F140, false}, {0, false}};
  Start();
  for (const TCase& c : cases) {
    // A marker no handler sets: a command that is not handled must leave the caller's result
    // untouched.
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
      // A fresh window for each key and message, because the first key already stops the thread.
      // The password key is not opened here, so the saver ends without a check, and the cursor
      // count goes from -1 back to 0.
      TWindow w;
      w.Start();
      if (system) {
        w.SystemKey(key);
      } else {
        w.Key(key);
      }
      EXPECT_EQ(w.Closes, 1) << key;
      EXPECT_TRUE(w.Host.Terminated()) << key;
      EXPECT_FALSE(w.Host.SaverRunning);
      EXPECT_EQ(w.Host.CursorCount, 0);
    }
  }
}

TEST_F(FullScreenFormTest, ADisplayChangeEndsTheSaverThroughThePasswordCheck) {
  // The monitors' layouts no longer fit the desk; a set password still guards it.
  for (TLibraryKind library : {lkAccepts, lkRefuses}) {
    for (bool protectedByPassword : {false, true}) {
      TWindow w;
      w.Host.Setting.KeyOpened = true;
      w.Host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, protectedByPassword ? 1 : 0, ""};
      w.Host.Library = library;
      w.Start();
      w.DisplayChange();
      // Of the four combinations only a set password with a refusing library keeps the saver
      // running.
      const bool ends = !protectedByPassword || library == lkAccepts;
      EXPECT_EQ(w.Closes > 0, ends) << library << protectedByPassword;
      EXPECT_EQ(w.Host.Terminated(), ends);
      EXPECT_EQ(w.Host.Verifies, protectedByPassword ? 1 : 0);
      EXPECT_EQ(w.Host.SaverRunning, !ends);
    }
  }
}

TEST_F(FullScreenFormTest, TheCloseStopsTheThreadThenUndoesFlagAndCursorInOrder) {
  Start();
  W.MouseDown();
  // Stopping the thread leaves no log entry, so it is checked through the control instead. No
  // cursor change precedes "Close", because without protection the check returns before touching
  // the cursor.
  const std::vector<std::string> expected = {"Close", "Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_TRUE(Host.Terminated());
  EXPECT_FALSE(Form.HasSaverThread());
}

TEST_F(FullScreenFormTest, SixMouseEventsAreToleratedTheSeventhEnds) {
  // 'm' a move, 'u' a button release; both count alike.
  for (std::string events : {"mmmmmm", "mumumu", "uuuuuu"}) {
    for (char last : {'m', 'u'}) {
      TWindow w;
      w.Start();
      // Six events take the tolerance from 6 to 0 without a check; the next one finds 0 and goes
      // on to the dismissal.
      for (char e : events) e == 'm' ? w.MouseMove() : w.MouseUp();
      EXPECT_EQ(w.Closes, 0) << events;
      EXPECT_EQ(w.Form.MoveTolerance(), 0);
      last == 'm' ? w.MouseMove() : w.MouseUp();
      EXPECT_EQ(w.Closes, 1) << events << last;
    }
  }
}

// The timer sets the full 6 again whatever came before. Six moves, a tick and six more moves leave
// the saver running; the thirteenth move ends it.
TEST_F(FullScreenFormTest, TimerRestartsTheCountNotASlidingWindow) {
  Start();
  for (int i = 0; i < 6; ++i) W.MouseMove();
  Form.Timer1Timer();
  EXPECT_EQ(Form.MoveTolerance(), kToleratedMouseEvents);
  for (int i = 0; i < 6; ++i) W.MouseMove();
  EXPECT_FALSE(Stopped());
  W.MouseMove();
  EXPECT_TRUE(Stopped());
}

// The seventh event reads the setting, is refused and restores the tolerance to 6. Events eight to
// thirteen use that up, and the fourteenth, a button release, reads the setting a second time.
TEST_F(FullScreenFormTest, AtZeroEveryFurtherEventChecksAgain) {
  Host.Setting.KeyOpened = true;
  Host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, 1, ""};
  Host.Library = lkRefuses;
  Start();
  for (int i = 0; i < 6; ++i) W.MouseMove();
  EXPECT_EQ(Host.PasswordReads, 0);
  W.MouseMove();
  EXPECT_EQ(Host.PasswordReads, 1);
  // The refused check tolerates six more before it asks again.
  for (int i = 0; i < 6; ++i) W.MouseMove();
  EXPECT_EQ(Host.PasswordReads, 1);
  W.MouseUp();
  EXPECT_EQ(Host.PasswordReads, 2);
  EXPECT_FALSE(Stopped());
}

// One password setting with the library behind it, and the expected outcome. Loads means that a
// load was attempted, even if it failed; CursorAtEnd is 0 after a close and -1 while the saver
// stays.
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
  TWindow w;
  w.Host.Setting.KeyOpened = c.KeyOpened;
  w.Host.Setting.ScreenSaveUsePassword = c.Value;
  w.Host.Library = c.Library;
  w.Start();
  // Brings the tolerance down to 3, so the last check can tell a restored 6 from an untouched 3.
  // The key below ignores the tolerance and goes straight to the dismissal.
  for (int i = 0; i < 3; ++i) w.MouseMove();
  EXPECT_EQ(w.Host.CursorCount, -1);
  w.Key();

  EXPECT_EQ(w.Closes > 0, c.Ends);
  EXPECT_EQ(w.Host.Terminated(), c.Ends);
  EXPECT_EQ(w.Host.SaverRunning, !c.Ends);
  EXPECT_EQ(w.Host.LoadedPaths.size(), c.Loads ? 1u : 0u);
  if (c.Loads) {
    EXPECT_EQ(w.Host.LoadedPaths[0], "C:\\windows\\system32\\PASSWORD.CPL");
  }
  EXPECT_EQ(w.Host.Verifies, c.Verifies ? 1 : 0);
  // Only a library that loaded is asked, and each one is unloaded again.
  EXPECT_EQ(w.Host.Unloads, w.Host.Verifies);
  EXPECT_EQ(w.Host.CursorCount, c.CursorAtEnd);
  // Every check through the library gives six more mouse events.
  EXPECT_EQ(w.Form.MoveTolerance(), c.Loads ? kToleratedMouseEvents : kToleratedMouseEvents - 3);
}

// KeyMissing holds a value of 1 to show that an unopened key outweighs it. StringZero has a
// refusing library, so the saver could not end there if the library were asked.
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

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, PasswordWayTest, ::testing::ValuesIn(kPasswordCases),
                         [](const ::testing::TestParamInfo<TPasswordCase>& info) { return info.param.Name; });

TEST_F(FullScreenFormTest, TheLibraryAsksWithTheCursorShownAndIsUnloadedBeforeTheClose) {
  Host.Setting.KeyOpened = true;
  Host.Setting.ScreenSaveUsePassword = {TRegistryValue::rkInteger, 1, ""};
  Host.Library = lkAccepts;
  Start();
  W.MouseDown();
  // The count runs from -1 to 0 for the question, back to -1 after it, and to 0 at the close.
  // "Unload" precedes "Cursor -1" because the library's pointer lives only inside the form's if
  // statement.
  const std::vector<std::string> expected = {"Cursor +1", "Load",  "Verify", "Unload",
                                             "Cursor -1", "Close", "Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Host.CursorCount, 0);
}

// The form still answers that the saver ends after it has stopped, so the window closes again; the
// emptied thread group and the cleared state flag keep the second close from undoing anything.
TEST_F(FullScreenFormTest, StopTwiceUndoesOnceAndClosesTwice) {
  Start();
  W.Key();
  W.MouseDown();
  EXPECT_EQ(W.Closes, 2);
  EXPECT_TRUE(Host.Terminated());
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.Count("Cursor +1"), 1);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, CloseFromOutsideStopsEverythingOnce) {
  Start();
  for (int i = 0; i < 2; ++i) W.Close();
  EXPECT_TRUE(Host.Terminated());
  EXPECT_FALSE(Form.HasSaverThread());
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_FALSE(Host.SaverRunning);
}

TEST_F(FullScreenFormTest, FailedThreadStillUndoesFlagAndCursorOnce) {
  Host.ThreadFails = true;
  EXPECT_TRUE(Form.FormCreate(true));
  EXPECT_THROW(W.Show(), std::runtime_error);
  EXPECT_FALSE(Form.HasSaverThread());
  Form.FormPaint(TRect{0, 0, 10, 10});  // no thread: nothing to report, no crash
  EXPECT_TRUE(Host.SaverRunning);
  EXPECT_EQ(Host.CursorCount, -1);

  // With no thread to stop, the form's own state flag is what makes this first close restore the
  // flag and cursor; the second finds it cleared.
  W.Key();
  W.Key();
  EXPECT_EQ(W.Closes, 2);
  EXPECT_FALSE(Host.SaverRunning);
  EXPECT_EQ(Host.Count("Flag 0"), 1);
  EXPECT_EQ(Host.CursorCount, 0);
  EXPECT_TRUE(Form.WaitForStoppedThread(100));
}

TEST_F(FullScreenFormTest, AFinishedThreadKeepsTheCanvasToTheEnd) {
  Start();
  W.Key();
  // No thread runs behind the control, so the test has to mark the end itself, or the wait would
  // time out. A wait that succeeds leaves the canvas attached.
  Host.Thread->MarkFinished();
  EXPECT_TRUE(Form.WaitForStoppedThread(1234));
  EXPECT_TRUE(Host.ThreadReachesCanvas());
}

TEST_F(FullScreenFormTest, AThreadThatDoesNotFinishInTimeIsCutOffFromTheCanvas) {
  Start();
  W.Key();
  // Being asked to stop does not detach the thread; only the wait that runs out after 10 ms does.
  EXPECT_TRUE(Host.ThreadReachesCanvas());
  EXPECT_FALSE(Form.WaitForStoppedThread(10));
  EXPECT_FALSE(Host.ThreadReachesCanvas());
}

TEST_F(FullScreenFormTest, ALoopEndedWithoutACloseStopsAndUndoesEverythingOnceBeforeWaiting) {
  Start();
  Host.Thread->MarkFinished();
  // No close came first, so this call has to stop the thread and undo the state before it waits;
  // the log therefore holds no "Close".
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  const std::vector<std::string> expected = {"Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_TRUE(Host.Terminated());
  EXPECT_FALSE(Form.HasSaverThread());
  EXPECT_FALSE(Host.SaverRunning);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, ALoopEndedAfterAFailedShowUndoesFlagAndCursor) {
  Host.ThreadFails = true;
  Form.FormCreate(true);
  EXPECT_THROW(W.Show(), std::runtime_error);
  Host.Log.clear();
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  const std::vector<std::string> expected = {"Flag 0", "Cursor +1"};
  EXPECT_EQ(Host.Log, expected);
  EXPECT_EQ(Host.CursorCount, 0);
}

TEST_F(FullScreenFormTest, TheWaitAfterAStopUndoesNothingAgain) {
  Start();
  W.Key();
  Host.Thread->MarkFinished();
  // Cleared after the close, so anything the wait undid a second time would show up.
  Host.Log.clear();
  EXPECT_TRUE(Form.WaitForStoppedThread(50));
  EXPECT_TRUE(Host.Log.empty());
  EXPECT_TRUE(Host.Terminated());
  EXPECT_EQ(Host.CursorCount, 0);
}

}  // namespace
}  // namespace sv
