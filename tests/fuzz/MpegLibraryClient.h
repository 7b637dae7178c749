// The decoder library bound the way the MPEG player binds it: loaded by file
// name and its entry points looked up by name. The fuzz targets drive it
// through that interface only, so they test exactly what the saver calls.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sound/MpegLibrary.h"

namespace sv::fuzz {

struct TMpegLibraryClient {
  TMpegInit Init = nullptr;
  TMpegOpen Open = nullptr;
  TMpegPlay Play = nullptr;
  TMpegClose Close = nullptr;
  TMpegRestart Restart = nullptr;
  TMpegSetOutputDevice SetOutputDevice = nullptr;
  TMpegGetInt GetLength = nullptr;
  TMpegGetInt GetCurrentPos = nullptr;
  TMpegGetInt GetFrequency = nullptr;
  TMpegGetInt GetBitrate = nullptr;
  TMpegGetInt GetLayer = nullptr;
  TMpegSeek Seek = nullptr;
  TMpegLastError LastError = nullptr;

  // Loads the library at `path` and calls init once; ends the process when
  // that fails, since no input could then be tried.
  explicit TMpegLibraryClient(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) Die("cannot load the decoder library", dlerror());
    Bind(library, "init", Init);
    Bind(library, "Open", Open);
    Bind(library, "Play", Play);
    Bind(library, "Close", Close);
    Bind(library, "Restart", Restart);
    Bind(library, "SetOutputDevice", SetOutputDevice);
    Bind(library, "GetLength", GetLength);
    Bind(library, "GetCurrentPos", GetCurrentPos);
    Bind(library, "GetFrequency", GetFrequency);
    Bind(library, "GetBitrate", GetBitrate);
    Bind(library, "GetLayer", GetLayer);
    Bind(library, "Seek", Seek);
    Bind(library, "LastError", LastError);
    if (Init() == 0) Die("init failed", "");
    LastError();
  }

  // Plays from startMs to the end into the PCM file `wavPath`. Returns the
  // library's code for Play; when playback started, waits (bounded) for the end
  // flag and ends the process if it never comes, since that is a hang.
  std::int32_t PlayToEnd(std::int32_t startMs, const char* wavPath) {
    SetOutputDevice(kMpegDevicePcmFile, wavPath);
    LastError();
    std::uint8_t ended = 0;
    Play(startMs, 0, &ended);
    std::int32_t code = LastError();
    if (code != kMpegOk) return code;
    // Well inside libFuzzer's -timeout=2, so the report names this wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (__atomic_load_n(&ended, __ATOMIC_ACQUIRE) == 0) {
      if (std::chrono::steady_clock::now() > deadline) Die("playback never set its end flag", "");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return code;
  }

  [[noreturn]] static void Die(const char* what, const char* detail) {
    std::fprintf(stderr, "decoder library: %s %s\n", what, detail ? detail : "");
    std::abort();
  }

 private:
  template <typename TProc>
  static void Bind(void* library, const char* name, TProc& proc) {
    proc = reinterpret_cast<TProc>(dlsym(library, name));
    if (!proc) Die("missing entry point", name);
  }
};

}  // namespace sv::fuzz
