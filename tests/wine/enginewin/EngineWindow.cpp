// enginewin: the engine in a real window, for the Wine tests.
//
//   enginewin show DATAFILE FRAMES OUTDIR [memory]
//     A top-most popup window over the whole screen, a saver thread on its DC.
//     For each of the first FRAMES frames, once the frame's interval sleep has
//     begun (the frame is complete on the window): reads the window's pixels back
//     into OUTDIR\windowN.bmp, writes OUTDIR\readyN, and waits for OUTDIR\ackN
//     before letting the interval end. Then stops the thread and waits for it.
//     With "memory" the frames are plain memory instead of DIB sections.
//   enginewin copies
//     Partial copies through TDCSurface, from DIB-section frames and from plain
//     memory, each read back from the window and compared with where the copy
//     should have put every pixel.
//   enginewin precision
//     The x87 precision field and the margin of a 640 x 480 picture on an
//     800 x 600 screen, on the main thread and on a thread started like the
//     saver thread.
// Output lines are key=value pairs; the exit code is 0 when everything worked.
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/BmpWriter.h"
#include "engine/DCSurface_win32.h"
#include "engine/Placement.h"
#include "engine/SaverThread.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"

namespace {

using namespace sv;

constexpr DWORD kWaitMs = 30000;

// Real time, except that the interval sleeps wait for the main thread's
// go-ahead, so that it can read each frame back undisturbed. What is left of a
// 1 s interval once the next picture has been prepared is still far longer
// than any pause of an effect or of the frame loop (5 ms at most).
class TGateClock final : public IClock {
 public:
  std::int64_t NowMs() override { return SystemClock().NowMs(); }
  std::int64_t TimeOfDayMs() override { return SystemClock().TimeOfDayMs(); }
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (ms < 100) return SystemClock().Sleep(ms, stop);
    const int interval = FIntervalsBegun + 1;
    if (interval <= kTimes) FBegun[interval - 1] = NowMs();
    FIntervalsBegun = interval;
    for (DWORD waited = 0; waited < kWaitMs && !stop.Requested(); waited += 5) {
      if (FAllowed.load() >= interval) {
        if (interval <= kTimes) FEnded[interval - 1] = NowMs();
        return !stop.Requested();
      }
      if (stop.WaitFor(5)) return false;
    }
    return !stop.Requested();
  }
  // Milliseconds from the end of one interval to the start of the next: the
  // FPause sleep, the effect, and reading and composing the next picture.
  std::int64_t FrameMs(int n) const { return n >= 2 && n <= kTimes ? FBegun[n - 1] - FEnded[n - 2] : -1; }

  static constexpr int kTimes = 64;
  std::atomic<int> FIntervalsBegun{0};
  std::atomic<int> FAllowed{0};
  std::int64_t FBegun[kTimes] = {};
  std::int64_t FEnded[kTimes] = {};
};

std::atomic<TSaverControl*> GControl{nullptr};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the engine owns every pixel; erasing would wipe its frame
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      if (TSaverControl* control = GControl.load())
        control->AddUpdateRect(
            {paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps messages until `done` holds or kWaitMs has passed.
template <typename TDone>
bool PumpUntil(TDone done) {
  const ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > kWaitMs) return false;
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  TScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The window's pixels as the engine's bitmap, read back through its DC.
TBitmap32 ReadBack(HWND window, std::int32_t w, std::int32_t h) {
  TBitmap32 pixels(w, h);
  TScopedWindowDC dc(window);
  TScopedMemoryDC memory(CreateCompatibleDC(dc.Get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TScopedGdiObject dib(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib || !bits) return pixels;
  HGDIOBJ old = SelectObject(memory.Get(), dib.Get());
  BitBlt(memory.Get(), 0, 0, w, h, dc.Get(), 0, 0, SRCCOPY);
  GdiFlush();
  SelectObject(memory.Get(), old);
  const auto* source = static_cast<const std::uint32_t*>(bits);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      pixels.SetPixel(x, y, source[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF);
  return pixels;
}

// Output lines of `show`: printed, and kept for OUTDIR\result.txt, which the
// test reads (a pipe can stay open behind Wine's background processes).
std::string GReport;

void Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fputs(line, stdout);
  std::fflush(stdout);
  GReport += line;
}

int ShowFrames(const std::wstring& dataFile, int frames, const std::wstring& outDir, bool dibFrames) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"SlidesaverEngineTest";
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&windowClass);
  const int w = GetSystemMetrics(SM_CXSCREEN);
  const int h = GetSystemMetrics(SM_CYSCREEN);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Slidesaver engine test",
                                WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, instance, nullptr);
  if (!window) {
    Report("error=CreateWindowEx\n");
    return 1;
  }
  UpdateWindow(window);
  Pump();

  // The window's own DC for the thread's whole life, released only after the
  // thread has finished.
  HDC dc = GetDC(window);
  int result = 0;
  {
    TDCSurface surface(dc, dibFrames);
    TGateClock clock;
    std::shared_ptr<TSaverControl> control;
    try {
      control = TSaverThread::StartWithPath(Narrow(dataFile), &surface, {0, 0, w, h}, {w, h}, &clock);
    } catch (const std::exception& e) {
      Report("error=start message=%s\n", e.what());
      ReleaseDC(window, dc);
      DestroyWindow(window);
      return 1;
    }
    GControl = control.get();
    for (int n = 1; n <= frames && result == 0; ++n) {
      if (!PumpUntil([&] { return clock.FIntervalsBegun.load() >= n; })) {
        Report("error=frame%d-timeout\n", n);
        result = 1;
        break;
      }
      const std::wstring number = std::to_wstring(n);
      WriteBytes(outDir + L"\\window" + number + L".bmp", EncodeBitmapFile(ReadBack(window, w, h)));
      WriteBytes(outDir + L"\\ready" + number, {'o', 'k'});
      Report("frame=%d ready=1 ms=%lld\n", n, static_cast<long long>(clock.FrameMs(n)));
      if (!PumpUntil([&] { return FileExists(outDir + L"\\ack" + number); })) {
        Report("error=ack%d-timeout\n", n);
        result = 1;
      }
      clock.FAllowed = n;
    }
    control->Terminate();
    const bool finished = PumpUntil([&] { return control->WaitFor(0); });
    GControl = nullptr;
    if (!finished) control->ReleaseSurface();
    Report("finished=%d\n", finished ? 1 : 0);
    if (!finished) result = 1;
  }
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return result;
}

int Show(const std::wstring& dataFile, int frames, const std::wstring& outDir, bool dibFrames) {
  const int result = ShowFrames(dataFile, frames, outDir, dibFrames);
  WriteBytes(outDir + L"\\result.txt", std::vector<std::uint8_t>(GReport.begin(), GReport.end()));
  return result;
}

HWND MakeWindow(int w, int h) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"SlidesaverCopyTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Slidesaver copy test",
                                WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, instance, nullptr);
  UpdateWindow(window);
  Pump();
  return window;
}

int Copies() {
  constexpr int w = 300, h = 200;
  HWND window = MakeWindow(w, h);
  if (!window) {
    std::printf("error=CreateWindowEx\n");
    return 1;
  }
  int failures = 0;
  HDC dc = GetDC(window);
  for (bool dib : {true, false}) {
    TDCSurface surface(dc, dib);
    TBitmap32 frame;
    surface.CreateFrameBitmap(frame, w, h);
    const bool isDib = frame.NativeHandle() != nullptr;
    // The surface starts black everywhere: one whole copy of a black frame.
    frame.FillRect(0, 0, w, h, 0);
    surface.CopyRect(frame, 0, 0, w, h, 0, 0);
    TBitmap32 model(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frame.SetPixel(
            x, y,
            static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF)));
    const TCopy copies[] = {{10, 20, 50, 30, 100, 50},
                            {0, 0, w, 10, 0, h - 10},
                            {w - 50, h - 50, 50, 50, 0, 0},
                            {120, 100, 1, 1, 299, 199},
                            {0, 40, 7, 150, 290, 3}};
    int n = 0;
    for (const TCopy& c : copies) {
      ++n;
      surface.CopyRect(frame, c.DstX, c.DstY, c.Width, c.Height, c.SrcX, c.SrcY);
      for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x)
          model.SetPixel(c.DstX + x, c.DstY + y, frame.Pixel(c.SrcX + x, c.SrcY + y));
      const TBitmap32 shown = ReadBack(window, w, h);
      int wrong = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (shown.Pixel(x, y) != model.Pixel(x, y)) {
            if (!wrong++) firstX = x, firstY = y;
          }
      std::printf("frames=%s dib=%d copy=%d wrong=%d first=%d,%d\n", dib ? "dib" : "memory", isDib ? 1 : 0, n,
                  wrong, firstX, firstY);
      if (wrong) ++failures;
    }
    if (isDib != dib) ++failures;
  }
  ReleaseDC(window, dc);
  DestroyWindow(window);
  std::printf("copies_ok=%d\n", failures == 0 ? 1 : 0);
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}

unsigned ControlWordPrecision() {
#if defined(__i386__) || defined(__x86_64__)
  std::uint16_t cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return (cw >> 8) & 3;  // 0: 24 bits, 2: 53 bits, 3: 64 bits
#else
  return 99;
#endif
}

int Precision() {
  std::printf("main_pc=%u main_margin=%d extended=%d\n", ControlWordPrecision(),
              PlacementMargin(640, 800, 800), ExtendedPrecisionAvailable() ? 1 : 0);
  unsigned threadPc = 0;
  int threadMargin = 0, threadPlacement = 0;
  std::thread([&] {
    threadPc = ControlWordPrecision();
    threadMargin = PlacementMargin(640, 800, 800);
    threadPlacement = PlacePicture({640, 480}, {800, 600}, 0, 0, 800, 600).Top;
  }).join();
  // The same computation in plain long double, without the engine's guard,
  // shows what the thread's own precision setting would give.
  unsigned rawPc = 0;
  long double raw = 0;
  std::thread([&] {
    rawPc = ControlWordPrecision();
    volatile long double iw = 640, sw = 800, area = 800;
    raw = (1.0L - iw / sw) * area * 0.5L;
  }).join();
  std::printf("thread_pc=%u thread_margin=%d thread_top=%d unguarded_pc=%u unguarded_margin=%d\n", threadPc,
              threadMargin, threadPlacement, rawPc, static_cast<int>(raw));
  return threadMargin == 79 && threadPlacement == 59 && PlacementMargin(640, 800, 800) == 79 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"precision") return Precision();
  if (argc >= 2 && std::wstring(argv[1]) == L"copies") return Copies();
  if (argc >= 5 && std::wstring(argv[1]) == L"show")
    return Show(argv[2], _wtoi(argv[3]), argv[4], !(argc >= 6 && std::wstring(argv[5]) == L"memory"));
  std::printf(
      "usage: enginewin show DATAFILE FRAMES OUTDIR [memory] | enginewin copies | enginewin precision\n");
  return 2;
}
