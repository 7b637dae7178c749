// soundprobe: drives the background sound's pieces under Wine for the sound
// tests, printing one key=value line per event on stdout.
//
//   soundprobe player <dll folder> <mp3> <passes> [<pcm file>]
//   soundprobe load <dll folder>
//   soundprobe mci <sound file> <milliseconds>
//   soundprobe sound <data file> <milliseconds>
//   soundprobe stream <file>    the form's stream handlers, and a second open meanwhile
//
// Every run is bounded by a watchdog: exit 3 when it fires. Exit 0 on
// success, 1 on an error (printed), 2 on bad arguments.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "platform/Library_win32.h"
#include "platform/MediaPlayer_win32.h"
#include "platform/Text_win32.h"
#include "platform/Timer_win32.h"
#include "sound/BackgroundSound_win32.h"
#include "sound/MPEGPlayer.h"

namespace {

using namespace sv;

constexpr UINT_PTR kWatchdogId = 0x77;
constexpr UINT kWatchdogMs = 60000;

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SoundProbe";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"SoundProbe", L"SoundProbe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                         nullptr);
}

// Runs the message loop until PostQuitMessage or until limitMs have passed;
// false when the watchdog ended it.
bool Pump(HWND window, UINT limitMs) {
  SetTimer(window, kWatchdogId, limitMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == kWatchdogId) {
      KillTimer(window, kWatchdogId);
      return false;
    }
    DispatchMessageW(&msg);
  }
  KillTimer(window, kWatchdogId);
  return true;
}

void ReportTimerError(const std::string& message) {
  Print("error where=timer text=" + OneLine(message));
}

int Player(HWND window, const std::string& folder, const std::string& mp3, int passes,
           const std::string& pcm) {
  TWin32LibraryLoader loader;
  TWin32TimerFactory timers(window, ReportTimerError);
  TMPEGPlayer player(loader, timers);
  player.SetPlayerPriority(TPlayPriority::Highest);
  player.SetUseTimer(true);
  player.SetTimerFreq(500);
  if (!pcm.empty()) {
    player.SetOutFilename(pcm);
    player.SetOutputDevice(TOutputDevice::pcmfile);
  }
  int ended = 0;
  player.OnPlayEnd = [&](TMPEGPlayer& sender) {
    ++ended;
    Print("end pass=" + std::to_string(ended) + " tick=" + std::to_string(GetTickCount64()));
    if (ended < passes)
      sender.Restart();
    else
      PostQuitMessage(0);
  };
  try {
    player.SetPathToDLL(folder);
    player.LoadDLL();
    player.SetStreamName(mp3);
    player.Open();
    Print("length ms=" + std::to_string(player.Length()));
    Print("start tick=" + std::to_string(GetTickCount64()));
    player.Play();
    bool finished = Pump(window, kWatchdogMs);
    player.UnloadDLL();
    Print("unloaded");
    return finished ? 0 : 3;
  } catch (const TMPEGError& error) {
    Print("error code=" + std::to_string(error.ErrorCode) + " text=" + OneLine(error.what()));
    if (player.Loaded()) player.UnloadDLL();
    return 1;
  }
}

int Load(HWND window, const std::string& folder) {
  TWin32LibraryLoader loader;
  TWin32TimerFactory timers(window, ReportTimerError);
  TMPEGPlayer player(loader, timers);
  try {
    player.SetPathToDLL(folder);
    player.LoadDLL();
    Print("loaded");
    player.UnloadDLL();
    return 0;
  } catch (const TMPEGError& error) {
    Print("error code=" + std::to_string(error.ErrorCode) + " text=" + OneLine(error.what()));
    return 1;
  }
}

int Mci(HWND window, const std::string& file, UINT ms) {
  try {
    TMciMediaPlayer media(window);
    media.SetFileName(file);
    media.Open();
    media.Play();
    Print("playing");
    Pump(window, ms);
    Print("closing");
    media.Close();
    Print("closed");
    return 0;
  } catch (const std::exception& error) {
    Print("error text=" + OneLine(error.what()));
    return 1;
  }
}

void PrintBox(const std::string& message) {
  Print("error where=box text=" + OneLine(message));
}

// The form's three sound steps, with the saver's own Win32 side, except that
// error boxes become lines on stdout.
int Sound(HWND window, const std::string& dataFile, UINT ms) {
  TWin32BackgroundSound sound(window, PrintBox);
  int passes = 0;
  sound.Sound().Mpeg3Player().OnPlayEnd = [&](TMPEGPlayer& sender) {
    ++passes;
    Print("end pass=" + std::to_string(passes) + " tick=" + std::to_string(GetTickCount64()));
    sound.Sound().Mpeg3PlayerPlayEnd(sender);
  };
  Print("waveout devices=" + std::to_string(waveOutGetNumDevs()));
  sound.FormCreateSteps(dataFile);
  Print("created soundfile=" + SoundFilePath);
  sound.FormShowSteps(dataFile);
  sound.FormShowSteps(dataFile);
  Print("shown started=" + std::to_string(static_cast<int>(sound.Started())));
  Pump(window, ms);
  sound.FormCloseSteps();
  Print("closed");
  return 0;
}

// Opens <file> through Mpeg3PlayerOpenStream, tries a second read-only open
// while that stream is open, reads the first bytes through the read handler.
int Stream(HWND window, const std::string& file) {
  TWin32LibraryLoader loader;
  TWin32TimerFactory timers(window, ReportTimerError);
  TBackgroundSound sound(loader, timers);
  sound.Mpeg3Player().SetStreamName(file);
  try {
    bool nonseekable = true;
    void* context = nullptr;
    sound.Mpeg3PlayerOpenStream(nonseekable, context);
    Print("opened nonseekable=" + std::to_string(nonseekable ? 1 : 0));
    try {
      TFileStream second = TFileStream::OpenRead(file);
      Print("second open=allowed");
    } catch (const EFOpenError&) {
      Print("second open=refused");
    }
    char bytes[4] = {};
    std::int32_t got = 0;
    bool res = false;
    sound.Mpeg3PlayerReadStream(context, bytes, 4, got, res);
    Print("read count=" + std::to_string(got) + " res=" + std::to_string(res ? 1 : 0) +
          " text=" + std::string(bytes, static_cast<std::size_t>(got > 0 ? got : 0)));
    sound.Mpeg3PlayerCloseStream(context);
    TFileStream after = TFileStream::OpenRead(file);
    Print("closed reopen=allowed");
    return 0;
  } catch (const std::exception& error) {
    Print("error text=" + OneLine(error.what()));
    return 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  HWND window = MakeWindow();
  if (!window) {
    Print("error text=no window: " + SystemErrorText(GetLastError()));
    return 2;
  }
  if (args.size() >= 4 && args[0] == "player")
    return Player(window, args[1], args[2], std::atoi(args[3].c_str()), args.size() > 4 ? args[4] : "");
  if (args.size() == 2 && args[0] == "load") return Load(window, args[1]);
  if (args.size() == 3 && args[0] == "mci")
    return Mci(window, args[1], static_cast<UINT>(std::atoi(args[2].c_str())));
  if (args.size() == 2 && args[0] == "stream") return Stream(window, args[1]);
  if (args.size() == 3 && args[0] == "sound")
    return Sound(window, args[1], static_cast<UINT>(std::atoi(args[2].c_str())));
  Print("usage: soundprobe player|load|mci|sound ...");
  return 2;
}
