// The binary interface of the decoder library "mpegdll.dll": the nineteen entry
// points that TMPEGPlayer binds by name, and the six stream callbacks it hands
// to Open. Shared by the library and the player, so both sides agree on every
// argument's type.
//
// Calling convention: __stdcall on 32-bit Windows (the convention of the
// platform's own libraries; the .def file exports the names undecorated), the
// platform's only convention everywhere else. Booleans are one byte,
// integers 32-bit signed, positions and lengths milliseconds.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(_WIN32) && defined(__i386__)
#define SV_MPEG_CALL __stdcall
#else
#define SV_MPEG_CALL
#endif

namespace sv {

using TMpegBool = std::uint8_t;

// Stream callbacks, each called with the user pointer given to Open first, in
// the order the library receives them.
using TStreamOpenProc = void(SV_MPEG_CALL*)(void* user, TMpegBool* nonseekable, void** context);
using TStreamCloseProc = void(SV_MPEG_CALL*)(void* user, void* context);
using TStreamRestartProc = void(SV_MPEG_CALL*)(void* user, void* context, TMpegBool* res);
using TStreamReadProc = void(SV_MPEG_CALL*)(void* user, void* context, void* buffer, std::int32_t toRead,
                                            std::int32_t* read, TMpegBool* res);
using TStreamSeekProc = void(SV_MPEG_CALL*)(void* user, void* context, std::int32_t distance,
                                            std::int32_t moveMethod, std::int32_t* res);
using TStreamSizeProc = void(SV_MPEG_CALL*)(void* user, void* context, std::int32_t* res);

// Entry points. Results other than init's are informational; LastError, read
// right after a call, says whether it succeeded.
using TMpegInit = std::int32_t(SV_MPEG_CALL*)();
using TMpegDeinit = std::int32_t(SV_MPEG_CALL*)();
using TMpegOpen = std::int32_t(SV_MPEG_CALL*)(const char* fileName, TMpegBool fromStream,
                                              TStreamOpenProc open, TStreamCloseProc close,
                                              TStreamRestartProc restart, TStreamReadProc read,
                                              TStreamSeekProc seek, TStreamSizeProc size, void* user);
using TMpegPause = std::int32_t(SV_MPEG_CALL*)(std::int32_t resume);  // 0 pauses, 1 resumes
using TMpegRestart = std::int32_t(SV_MPEG_CALL*)();
using TMpegStop = std::int32_t(SV_MPEG_CALL*)();
using TMpegSetPriority = std::int32_t(SV_MPEG_CALL*)(std::int32_t priority);
using TMpegSetOutputDevice = std::int32_t(SV_MPEG_CALL*)(std::int32_t device, const char* fileName);
// endFlag: a byte in the caller's memory that the library clears here and sets
// from its playback thread when playback stops; accessed atomically.
using TMpegPlay = std::int32_t(SV_MPEG_CALL*)(std::int32_t startMs, std::int32_t endMs,
                                              std::uint8_t* endFlag);
using TMpegClose = std::int32_t(SV_MPEG_CALL*)();
using TMpegGetInt = std::int32_t(SV_MPEG_CALL*)();  // GetFrequency ... GetLength, ResetPlayerMode
using TMpegSeek = std::int32_t(SV_MPEG_CALL*)(std::int32_t positionMs);
using TMpegLastError = std::int32_t(SV_MPEG_CALL*)();

// The nineteen entry points, as the player holds them.
struct TMpegEntryPoints {
  TMpegInit init = nullptr;
  TMpegDeinit deinit = nullptr;
  TMpegOpen Open = nullptr;
  TMpegPause Pause = nullptr;
  TMpegStop Stop = nullptr;
  TMpegPlay Play = nullptr;
  TMpegRestart Restart = nullptr;
  TMpegSetPriority SetPriority = nullptr;
  TMpegSetOutputDevice SetOutputDevice = nullptr;
  TMpegClose Close = nullptr;
  TMpegGetInt GetFrequency = nullptr;
  TMpegGetInt GetBitrate = nullptr;
  TMpegGetInt GetLayer = nullptr;
  TMpegGetInt GetPlayerMode = nullptr;
  TMpegGetInt GetCurrentPos = nullptr;
  TMpegGetInt GetLength = nullptr;
  TMpegGetInt ResetPlayerMode = nullptr;
  TMpegSeek Seek = nullptr;
  TMpegLastError LastError = nullptr;
};

// Looks every entry point up by its exported name, in the player's order;
// symbol(name) gives the address or nullptr. True when all nineteen exist.
template <typename TSymbol>
bool BindMpegEntryPoints(TMpegEntryPoints& entry, TSymbol symbol) {
  bool all = true;
  auto bind = [&](auto& slot, const char* name) {
    void* address = symbol(name);
    if (!address) all = false;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  bind(entry.init, "init");
  bind(entry.deinit, "deinit");
  bind(entry.Open, "Open");
  bind(entry.Pause, "Pause");
  bind(entry.Restart, "Restart");
  bind(entry.Stop, "Stop");
  bind(entry.SetPriority, "SetPriority");
  bind(entry.SetOutputDevice, "SetOutputDevice");
  bind(entry.Play, "Play");
  bind(entry.Close, "Close");
  bind(entry.GetFrequency, "GetFrequency");
  bind(entry.GetBitrate, "GetBitrate");
  bind(entry.GetLayer, "GetLayer");
  bind(entry.GetPlayerMode, "GetPlayerMode");
  bind(entry.GetCurrentPos, "GetCurrentPos");
  bind(entry.GetLength, "GetLength");
  bind(entry.ResetPlayerMode, "ResetPlayerMode");
  bind(entry.Seek, "Seek");
  bind(entry.LastError, "LastError");
  return all;
}

// Output devices of SetOutputDevice.
inline constexpr std::int32_t kMpegDeviceWaveMapper = 0;
inline constexpr std::int32_t kMpegDevicePcmFile = 2;

// LastError codes; their texts are TMPEGPlayer's ErrorTexts.
inline constexpr std::int32_t kMpegOk = 0;
inline constexpr std::int32_t kMpegInternalError = 1;
inline constexpr std::int32_t kMpegIncorrectMode = 2;
inline constexpr std::int32_t kMpegStreamError = 3;
inline constexpr std::int32_t kMpegNonSeekable = 4;
inline constexpr std::int32_t kMpegOutputError = 5;

}  // namespace sv
