// The soak test's eyes inside Wine, where GetGuiResources is a stub.
//
// "handles PID": the kernel handle count of a process, as the system's process
// list reports it, and the number of windows it owns (top-level and child).
//
// "engine FILE FRAMES W H": runs the engine's saver thread frame by frame on a
// W x H window's DC, with the real clock (interval, effect pauses), and counts
// the GDI objects that the program creates and deletes by replacing the
// program's own import entries for the GDI calls with counting ones. Prints
// one line after the first frames and one at the end; the test compares them.
#include <windows.h>
// After windows.h, which it builds on.
#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/DCSurface_win32.h"
#include "engine/SaverThread.h"

namespace {

// --- handles PID ------------------------------------------------------------

using TNtQuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

struct TWindowCount {
  DWORD Pid;
  int Windows;
};

BOOL CALLBACK CountChild(HWND, LPARAM data) {
  ++reinterpret_cast<TWindowCount*>(data)->Windows;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND w, LPARAM data) {
  auto* count = reinterpret_cast<TWindowCount*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == count->Pid) {
    ++count->Windows;
    EnumChildWindows(w, CountChild, data);
  }
  return TRUE;
}

int Handles(DWORD pid) {
  auto query = reinterpret_cast<TNtQuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) {
    std::printf("error=no NtQuerySystemInformation\n");
    return 3;
  }
  std::vector<unsigned char> buffer(1 << 20);
  ULONG needed = 0;
  LONG status;
  while ((status = query(5 /* SystemProcessInformation */, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &needed)) == static_cast<LONG>(0xC0000004) /* STATUS_INFO_LENGTH_MISMATCH */)
    buffer.resize(buffer.size() * 2);
  if (status != 0) {
    std::printf("error=NtQuerySystemInformation %08lx\n", static_cast<unsigned long>(status));
    return 3;
  }
  long handles = -1, threads = -1;
  for (std::size_t at = 0;;) {
    auto* info = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
    if (reinterpret_cast<ULONG_PTR>(info->UniqueProcessId) == pid) {
      handles = static_cast<long>(info->HandleCount);
      threads = static_cast<long>(info->NumberOfThreads);
      break;
    }
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  TWindowCount count{pid, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
  std::printf("pid=%lu handles=%ld threads=%ld windows=%d\n", static_cast<unsigned long>(pid), handles,
              threads, count.Windows);
  return handles < 0 ? 1 : 0;
}

// --- engine FILE FRAMES W H ---------------------------------------------------

// Live objects by kind: what has been created and not yet deleted.
std::atomic<long> GLiveBitmaps{0};
std::atomic<long> GLiveDCs{0};
std::atomic<long> GWindowDCs{0};
std::atomic<long> GCreated{0};

decltype(&CreateDIBSection) GRealCreateDIBSection;
decltype(&CreateCompatibleDC) GRealCreateCompatibleDC;
decltype(&DeleteDC) GRealDeleteDC;
decltype(&DeleteObject) GRealDeleteObject;
decltype(&GetDC) GRealGetDC;
decltype(&ReleaseDC) GRealReleaseDC;

HBITMAP WINAPI CountingCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                        HANDLE section, DWORD offset) {
  HBITMAP b = GRealCreateDIBSection(dc, info, usage, bits, section, offset);
  if (b) ++GLiveBitmaps, ++GCreated;
  return b;
}
HDC WINAPI CountingCreateCompatibleDC(HDC dc) {
  HDC m = GRealCreateCompatibleDC(dc);
  if (m) ++GLiveDCs, ++GCreated;
  return m;
}
BOOL WINAPI CountingDeleteDC(HDC dc) {
  BOOL ok = GRealDeleteDC(dc);
  if (ok) --GLiveDCs;
  return ok;
}
BOOL WINAPI CountingDeleteObject(HGDIOBJ object) {
  const bool bitmap = GetObjectType(object) == OBJ_BITMAP;
  BOOL ok = GRealDeleteObject(object);
  if (ok && bitmap) --GLiveBitmaps;
  return ok;
}
HDC WINAPI CountingGetDC(HWND w) {
  HDC dc = GRealGetDC(w);
  if (dc) ++GWindowDCs;
  return dc;
}
int WINAPI CountingReleaseDC(HWND w, HDC dc) {
  int ok = GRealReleaseDC(w, dc);
  if (ok) --GWindowDCs;
  return ok;
}

// Replaces the import address table entry of `name` (from any DLL) in this
// program with `hook`; returns the original. Statically linked, the engine
// calls GDI through these entries only.
template <typename TProc>
TProc HookImport(const char* name, TProc hook) {
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
      auto original = reinterpret_cast<TProc>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
      return original;
    }
  }
  return nullptr;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Committed private memory of this process in bytes: the sum of its private
// regions (Wine reports no PrivateUsage in the process memory counters).
unsigned long long PrivateBytes() {
  unsigned long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return total;
}

void Report(const char* when, long frame, long shown, long failed) {
  std::printf(
      "%s frame=%ld shown=%ld failed=%ld bitmaps=%ld dcs=%ld windowdcs=%ld created=%ld private=%llu\n", when,
      frame, shown, failed, GLiveBitmaps.load(), GLiveDCs.load(), GWindowDCs.load(), GCreated.load(),
      PrivateBytes());
  std::fflush(stdout);
}

int Engine(const std::wstring& file, long frames, int width, int height) {
  GRealCreateDIBSection = HookImport("CreateDIBSection", &CountingCreateDIBSection);
  GRealCreateCompatibleDC = HookImport("CreateCompatibleDC", &CountingCreateCompatibleDC);
  GRealDeleteDC = HookImport("DeleteDC", &CountingDeleteDC);
  GRealDeleteObject = HookImport("DeleteObject", &CountingDeleteObject);
  GRealGetDC = HookImport("GetDC", &CountingGetDC);
  GRealReleaseDC = HookImport("ReleaseDC", &CountingReleaseDC);
  if (!GRealCreateDIBSection || !GRealCreateCompatibleDC || !GRealDeleteDC || !GRealDeleteObject ||
      !GRealGetDC || !GRealReleaseDC) {
    std::printf("error=a GDI import was not found\n");
    return 3;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SvSoakProbe";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"soakprobe", WS_POPUP | WS_VISIBLE, 0, 0,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 3;
  Pump();
  HDC dc = GetDC(window);
  // The window's DC is the owner's; count only what the engine makes from here on.
  const long ownerDCs = GWindowDCs.load();
  long result = 0;
  {
    sv::TDCSurface surface(dc);
    std::string path;
    path.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, nullptr, 0, nullptr, nullptr)));
    WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, path.data(), static_cast<int>(path.size()), nullptr,
                        nullptr);
    path.pop_back();
    auto thread = sv::TSaverThread::CreateUnstarted(path, &surface, sv::TRect{0, 0, width, height},
                                                    sv::TSize{width, height}, &sv::SystemClock());
    const long warmUp = frames < 10 ? frames : 10;
    for (long frame = 1; frame <= frames; ++frame) {
      thread->RunFrame();
      Pump();
      if (frame == warmUp)
        Report("first", frame, static_cast<long>(thread->FramesShown()),
               static_cast<long>(thread->FramesFailed()));
    }
    Report("last", frames, static_cast<long>(thread->FramesShown()),
           static_cast<long>(thread->FramesFailed()));
    result = thread->FramesShown() == frames ? 0 : 1;
  }
  // The surface has gone: every object it made must be gone too.
  Report("after", frames, 0, 0);
  std::printf("ownerdcs=%ld\n", ownerDCs);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return static_cast<int>(result);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"handles") return Handles(wcstoul(argv[2], nullptr, 10));
  if (argc == 6 && std::wstring(argv[1]) == L"engine")
    return Engine(argv[2], wcstol(argv[3], nullptr, 10), static_cast<int>(wcstol(argv[4], nullptr, 10)),
                  static_cast<int>(wcstol(argv[5], nullptr, 10)));
  std::printf("usage: soakprobe handles PID | engine FILE FRAMES W H\n");
  return 2;
}
