// Timings of this build's engine inside Wine, for scripts/bench.sh.
//
//   benchprobe decode FILE.jpg RUNS
//       DecodeJpeg at full size; the median and the fastest run in ms.
//   benchprobe alloc MB RUNS
//       a fresh MB-mebibyte buffer per run, zero-filled, written and freed.
//   benchprobe frame FILE.vyr INDEX AREA-W AREA-H SCREEN-W SCREEN-H RUNS
//       one frame's preparation (read the entry and payload, decode, compose
//       onto a frame of the area's size), as the saver thread does it.
//   benchprobe pacing W H
//       each of the twelve effects on a W x H window as the saver runs them: on
//       a thread of their own with the saver's clock and copies, the window's
//       thread waiting for each copy to pass it on to the screen. Prints its
//       steps, copies, pause, nominal (N + 1) x pause, measured duration, and
//       the p50/p95/max of the intervals between its copies.
//   benchprobe cycle FILE.vyr INTERVAL-MS CYCLES
//       the saver thread itself on a screen-sized window, timing every copy:
//       for CYCLES picture cycles, the gap from one transition's end to the
//       next one's start, minus the interval; p50/p95/max in ms. FILE.vyr must
//       enable every effect (their pauses bound each transition).
//   benchprobe startup PROGRAM RRGGBB
//       starts PROGRAM /s and times, from its start: its window, the first
//       frame (the colour RRGGBB at the centre of the screen); then posts a key
//       press to the window and times the window's hiding and the process's end.
//   benchprobe /s
//       the reference for "startup": a top-most screen-sized window with the
//       saver's caption that fills itself with RRGGBB C82828 at once and ends
//       on the first key, with nothing else to do.
//   benchprobe idle MS
//       a window and nothing else for MS milliseconds: the memory that any
//       Wine GUI program has, the reference for the saver's.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datafile/SaverDataFile.h"
#include "engine/Bitmap32.h"
#include "engine/Clock.h"
#include "engine/DCSurface_win32.h"
#include "engine/Decoders.h"
#include "engine/Effects.h"
#include "engine/Frame.h"
#include "engine/SaverThread.h"
#include "fullscreen/PreciseClock_win32.h"
#include "platform/Form_win32.h"
#include "tests/wine/soakprobe/FrameTiming.h"

namespace {

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

HWND ProbeWindow(int w, int h) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SvBenchProbe";
  RegisterClassW(&wc);
  return CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"benchprobe", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

int Pacing(int w, int h) {
  HWND window = ProbeWindow(w, h);
  if (!window) return 3;
  HDC dc = GetDC(window);
  HANDLE drawn = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    sv::TDCSurface surface(dc, true, drawn);
    sv::TBitmap32 frame;
    surface.CreateFrameBitmap(frame, w, h);
    frame.FillRect(0, 0, w, h, 0x00336699);
    const sv::TRect r{0, 0, w, h};
    const sv::TStepSizes steps = sv::StepSizesFor(w, r);
    const DWORD windowThread = GetCurrentThreadId();
    std::thread effects([&] {
      sv::TStopSignal stop;
      // The saver's first frame comes at once, in one copy, before any effect:
      // the window surface's first use is not an effect's cost.
      surface.CopyRect(frame, 0, 0, w, h, 0, 0);
      Sleep(200);
      for (std::int32_t effect = 0; effect < sv::kEffectCount; ++effect) {
        std::vector<double> at;
        const double begin = NowMs();
        sv::TEffectRun run(effect, r, steps, sv::TSize{w, h}, sv::EffectCopiesFor(w, r));
        while (!run.Done()) {
          const std::int64_t wait = run.Step(sv::PreciseClock().NowMs(), [&](const sv::TCopy& copy) {
            surface.CopyRect(frame, copy.DstX, copy.DstY, copy.Width, copy.Height, copy.SrcX, copy.SrcY);
            at.push_back(NowMs());
          });
          if (wait > 0) sv::PreciseClock().Sleep(wait, stop);
        }
        const double end = NowMs();
        std::vector<double> intervals;
        for (std::size_t i = 1; i < at.size(); ++i) intervals.push_back(at[i] - at[i - 1]);
        const std::int32_t last = sv::EffectLastStep(effect, r, steps);
        const double nominal = static_cast<double>(last + 1) * sv::EffectPause(effect);
        // From the effect's start to its return, the time the frame loop spends in it.
        const double took = end - begin;
        std::printf(
            "effect=%d steps=%d copies=%zu pause_ms=%d nominal_ms=%.1f took_ms=%.1f ratio=%.3f "
            "p50_ms=%.2f p95_ms=%.2f max_ms=%.2f\n",
            effect, last + 1, at.size(), sv::EffectPause(effect), nominal, took, took / nominal,
            Percentile(intervals, 0.5), Percentile(intervals, 0.95),
            intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end()));
        std::fflush(stdout);
        Sleep(100);
      }
      PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
    });
    sv::RunDrawingMessageLoop(drawn);
    effects.join();
  }
  CloseHandle(drawn);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}

// The window's surface, timing each copy on the saver thread.
class TTimingSurface : public sv::ISurface {
 public:
  TTimingSurface(sv::ISurface& inner, std::size_t enough, DWORD windowThread)
      : FInner(inner), FEnough(enough), FWindowThread(windowThread) {}
  void CopyRect(const sv::TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                std::int32_t h, std::int32_t srcX, std::int32_t srcY) override {
    const double start = NowMs();
    FInner.CopyRect(source, dstX, dstY, w, h, srcX, srcY);
    std::lock_guard<std::mutex> lock(FMutex);
    // Transitions are told apart by the interval between them.
    if (FCopies.empty() || start - FCopies.back().second > 300) {
      if (FCopies.size() >= FEnough) {
        if (!FQuitPosted) PostThreadMessageW(FWindowThread, WM_QUIT, 0, 0);
        FQuitPosted = true;
        return;
      }
      FCopies.push_back({start, NowMs()});
    } else {
      FCopies.back().second = NowMs();
    }
  }
  void CreateFrameBitmap(sv::TBitmap32& frame, std::int32_t w, std::int32_t h) override {
    FInner.CreateFrameBitmap(frame, w, h);
  }
  // (first copy's start, last copy's end) of each transition, the first frame's copy first.
  std::vector<std::pair<double, double>> Transitions() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FCopies;
  }

 private:
  sv::ISurface& FInner;
  std::size_t FEnough;
  DWORD FWindowThread;
  std::mutex FMutex;
  std::vector<std::pair<double, double>> FCopies;
  bool FQuitPosted = false;
};

int Cycle(const std::string& vyr, double intervalMs, int cycles) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND window = ProbeWindow(w, h);
  if (!window) return 3;
  HDC dc = GetDC(window);
  HANDLE drawn = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<std::pair<double, double>> transitions;
  {
    sv::TDCSurface surface(dc, true, drawn);
    TTimingSurface timing(surface, static_cast<std::size_t>(cycles) + 1, GetCurrentThreadId());
    auto control = sv::TSaverThread::StartWithPath(vyr, &timing, sv::TRect{0, 0, w, h}, sv::TSize{w, h},
                                                   &sv::PreciseClock());
    sv::RunDrawingMessageLoop(drawn);
    control->Terminate();
    if (!control->WaitFor(30000)) control->ReleaseSurface();
    transitions = timing.Transitions();
  }
  // A transition starts one pause before its first copy (its step 0 copies
  // nothing) and ends one pause after its last; the first frame is one copy
  // without pauses. The data file enables every effect, so transition i (from
  // 1 on) is effect (i - 1) mod 12.
  auto pause = [](std::size_t i) { return i == 0 ? 0.0 : sv::EffectPause(static_cast<int>((i - 1) % 12)); };
  std::vector<double> late;
  for (std::size_t i = 1; i < transitions.size(); ++i)
    late.push_back((transitions[i].first - pause(i)) - (transitions[i - 1].second + pause(i - 1)) -
                   intervalMs);
  std::printf("cycles=%zu p50_ms=%.2f p95_ms=%.2f max_ms=%.2f\n", late.size(), Percentile(late, 0.5),
              Percentile(late, 0.95), late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
  CloseHandle(drawn);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return late.size() == static_cast<std::size_t>(cycles) ? 0 : 1;
}

int Startup(const std::wstring& program, COLORREF wanted) {
  std::wstring commandLine = L"\"" + program + L"\" /s";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double start = NowMs();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::printf("error=CreateProcess %lu\n", GetLastError());
    return 3;
  }
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  HDC screen = GetDC(nullptr);
  HWND window = nullptr;
  double windowAt = -1, firstFrameAt = -1;
  // Bounded: 30 s for the window and the first frame together.
  while (NowMs() - start < 30000) {
    if (!window) {
      window = FindWindowW(nullptr, L"Full Screen - Screen Saver Window ");
      if (window && IsWindowVisible(window))
        windowAt = NowMs() - start;
      else
        window = nullptr;
    }
    if (window) {
      COLORREF c = GetPixel(screen, cx, cy);
      if (c != CLR_INVALID && std::abs(static_cast<int>(GetRValue(c)) - GetRValue(wanted)) <= 6 &&
          std::abs(static_cast<int>(GetGValue(c)) - GetGValue(wanted)) <= 6 &&
          std::abs(static_cast<int>(GetBValue(c)) - GetBValue(wanted)) <= 6) {
        firstFrameAt = NowMs() - start;
        break;
      }
    }
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  ReleaseDC(nullptr, screen);
  double hiddenAt = -1, endedAt = -1;
  if (window && firstFrameAt >= 0) {
    Sleep(500);
    const double key = NowMs();
    PostMessageW(window, WM_KEYDOWN, VK_SPACE, 0x00390001);
    while (NowMs() - key < 10000 && IsWindow(window) && IsWindowVisible(window)) Sleep(0);
    hiddenAt = NowMs() - key;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) endedAt = NowMs() - key;
  }
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::printf("window_ms=%.1f first_frame_ms=%.1f key_to_hidden_ms=%.1f key_to_end_ms=%.1f exit=%lu\n",
              windowAt, firstFrameAt, hiddenAt, endedAt, static_cast<unsigned long>(code));
  return firstFrameAt >= 0 && endedAt >= 0 ? 0 : 1;
}

LRESULT CALLBACK ReferenceProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HBRUSH brush = CreateSolidBrush(RGB(0xC8, 0x28, 0x28));
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      ShowWindow(w, SW_HIDE);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

int ReferenceWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReferenceProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SvBenchReference";
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Full Screen - Screen Saver Window ",
                  WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                  nullptr, nullptr, wc.hInstance, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

int Idle(DWORD ms) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SvBenchIdle";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"benchprobe idle", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                200, nullptr, nullptr, wc.hInstance, nullptr);
  // Blocks in GetMessage until the one timer: the least a window program can do.
  SetTimer(window, 1, ms, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) break;
    DispatchMessageW(&m);
  }
  DestroyWindow(window);
  std::printf("idle_ms=%lu\n", static_cast<unsigned long>(ms));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"alloc" && argc == 4)
      return sv::bench::TimeAlloc(static_cast<int>(wcstol(argv[2], nullptr, 10)),
                                  wcstol(argv[3], nullptr, 10));
    if (mode == L"decode" && argc == 4)
      return sv::bench::TimeDecode(Utf8(argv[2]), wcstol(argv[3], nullptr, 10));
    if (mode == L"frame" && argc == 9)
      return sv::bench::TimeFrame(
          Utf8(argv[2]), static_cast<int>(wcstol(argv[3], nullptr, 10)),
          static_cast<int>(wcstol(argv[4], nullptr, 10)), static_cast<int>(wcstol(argv[5], nullptr, 10)),
          static_cast<int>(wcstol(argv[6], nullptr, 10)), static_cast<int>(wcstol(argv[7], nullptr, 10)),
          wcstol(argv[8], nullptr, 10));
    if (mode == L"pacing" && argc == 4)
      return Pacing(static_cast<int>(wcstol(argv[2], nullptr, 10)),
                    static_cast<int>(wcstol(argv[3], nullptr, 10)));
    if (mode == L"cycle" && argc == 5)
      return Cycle(Utf8(argv[2]), wcstod(argv[3], nullptr), static_cast<int>(wcstol(argv[4], nullptr, 10)));
    if (mode == L"startup" && argc == 4)
      return Startup(argv[2], [&] {
        unsigned long rgb = wcstoul(argv[3], nullptr, 16);
        return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
      }());
    if (mode == L"/s" && argc == 2) return ReferenceWindow();
    if (mode == L"idle" && argc == 3) return Idle(static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)));
  } catch (const std::exception& error) {
    std::printf("error=%s\n", error.what());
    return 1;
  }
  std::printf(
      "usage: benchprobe decode FILE.jpg RUNS | frame FILE.vyr INDEX W H SW SH RUNS | pacing W H | cycle "
      "FILE.vyr INTERVAL-MS CYCLES | startup "
      "PROGRAM "
      "RRGGBB | idle MS\n");
  return 2;
}
