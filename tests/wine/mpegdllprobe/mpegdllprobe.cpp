// mpegdllprobe: loads "Mpegdll.dll" by name from a folder, binds its entry
// points by name and drives it as an outside caller does. One line of
// key=value results per step on stdout.
//
//   mpegdllprobe restart-flag DLL_FOLDER MP3 PCM
//       plays MP3 into the PCM file with an end flag, then reuses that byte
//       (0x55), opens MP3 again and calls Restart without a Play: prints
//       restart r= le= flag_after= and, after Close, flag_later=
//   mpegdllprobe ansi-name DLL_FOLDER MP3 FOLDER
//       copies MP3 to FOLDER\m<u-umlaut>sic.mp3 and opens it by its name in
//       the ANSI code page (acp=, ansi le=), and by the same name in UTF-8
//       (utf8 le=)
//
// Exit 0 when every step could run, 1 when the library or a file was missing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "sound/MpegLibrary.h"

namespace {

using sv::TMpegEntryPoints;

constexpr std::int32_t kPcmFile = 2;

std::string Bytes(const std::wstring& text, UINT codePage, bool* lossy) {
  BOOL usedDefault = FALSE;
  BOOL* used = codePage == CP_UTF8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, used);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(codePage, 0, text.c_str(), -1, out.data(), n, nullptr, used);
  if (lossy) *lossy = usedDefault != FALSE;
  out.resize(out.find('\0'));
  return out;
}

std::string Ansi(const std::wstring& text) {
  return Bytes(text, CP_ACP, nullptr);
}

bool Load(const wchar_t* folder, TMpegEntryPoints& entry) {
  SetDllDirectoryW(folder);
  HMODULE library = LoadLibraryW(L"Mpegdll.dll");
  if (!library) {
    std::printf("error=load %lu\n", GetLastError());
    return false;
  }
  if (!sv::BindMpegEntryPoints(
          entry, [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); })) {
    std::printf("error=bind\n");
    return false;
  }
  if (!entry.init()) {
    std::printf("error=init le=%d\n", entry.LastError());
    return false;
  }
  return true;
}

std::int32_t OpenFile(TMpegEntryPoints& entry, const std::string& name) {
  entry.Open(name.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return entry.LastError();
}

int RestartFlag(wchar_t** argv) {
  TMpegEntryPoints entry;
  if (!Load(argv[2], entry)) return 1;
  const std::string track = Ansi(argv[3]);
  entry.SetOutputDevice(kPcmFile, Ansi(argv[4]).c_str());
  if (int le = OpenFile(entry, track)) {
    std::printf("error=open le=%d\n", le);
    return 1;
  }
  // The caller's byte, which it uses for something else once the stream is done.
  static std::uint8_t flagByte = 0;
  volatile std::uint8_t* flag = &flagByte;
  entry.Play(0, 0, &flagByte);
  std::printf("play le=%d\n", entry.LastError());
  const ULONGLONG end = GetTickCount64() + 30000;
  while (*flag == 0 && GetTickCount64() < end) Sleep(5);
  std::printf("first end=%d\n", *flag);
  *flag = 0x55;
  if (int le = OpenFile(entry, track)) {
    std::printf("error=reopen le=%d\n", le);
    return 1;
  }
  std::int32_t r = entry.Restart();
  std::int32_t le = entry.LastError();
  std::printf("restart r=%d le=%d flag_after=0x%02x\n", r, le, *flag);
  entry.Close();
  std::printf("flag_later=0x%02x\n", *flag);
  entry.deinit();
  return 0;
}

int AnsiName(wchar_t** argv) {
  TMpegEntryPoints entry;
  if (!Load(argv[2], entry)) return 1;
  std::wstring target = std::wstring(argv[4]) + L"\\m\u00fcsic.mp3";
  if (!CopyFileW(argv[3], target.c_str(), FALSE)) {
    std::printf("error=copy %lu\n", GetLastError());
    return 1;
  }
  bool lossy = false;
  std::string ansi = Bytes(target, CP_ACP, &lossy);
  std::printf("acp=%u lossy=%d\n", GetACP(), lossy ? 1 : 0);
  std::printf("ansi le=%d\n", OpenFile(entry, ansi));
  entry.Close();
  entry.LastError();
  std::printf("utf8 le=%d\n", OpenFile(entry, Bytes(target, CP_UTF8, nullptr)));
  entry.deinit();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  int result = 2;
  if (command == L"restart-flag" && argc == 5) {
    result = RestartFlag(argv);
  } else if (command == L"ansi-name" && argc == 5) {
    result = AnsiName(argv);
  } else {
    std::printf("usage: mpegdllprobe restart-flag DLL_FOLDER MP3 PCM | ansi-name DLL_FOLDER MP3 FOLDER\n");
  }
  std::fflush(stdout);
  return result;
}
