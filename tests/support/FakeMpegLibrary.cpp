/*
 * Stands in for the decoder library with plain functions that log their names, keep their
 * arguments and return scripted results. Symbol hands out their addresses by name, and the
 * functions, which carry no instance pointer, meet in the single state that FakeLibrary returns. A
 * test scripts that state first, lets the player make its calls, then reads back what was
 * recorded. Nothing is decoded, and the stream callbacks are only stored.
 */
#include "tests/support/FakeMpegLibrary.h"

#include <algorithm>

namespace sv::testing {

namespace {

// Each call replaces the pending code, so an error not fetched before the next logged call is
// lost. With ErrorAfter holding 5 for "Open", Open followed by GetLength leaves 0, unless
// GetLength has an entry too.
std::int32_t Called(const char* name) {
  TFakeLibraryState& s = FakeLibrary();
  s.Calls.push_back(name);
  auto it = s.ErrorAfter.find(name);
  s.PendingError = it == s.ErrorAfter.end() ? 0 : it->second;
  return 0;
}

std::int32_t SV_MPEG_CALL FakeInit() {
  Called("init");
  // The scripted result replaces the 0 from Called, so a test can make init fail; the error code
  // is set independently.
  return FakeLibrary().InitResult;
}
std::int32_t SV_MPEG_CALL FakeDeinit() {
  return Called("deinit");
}
std::int32_t SV_MPEG_CALL FakeOpen(const char* name, TMpegBool fromStream, TStreamOpenProc open,
                                   TStreamCloseProc close, TStreamRestartProc restart, TStreamReadProc read,
                                   TStreamSeekProc seek, TStreamSizeProc size, void* user) {
  TFakeLibraryState& s = FakeLibrary();
  // A null name gets a visible marker, which keeps it distinct from an empty string and avoids
  // building a std::string from null.
  s.OpenedName = name ? name : "<null>";
  s.OpenedFromStream = fromStream;
  s.OpenProc = open;
  s.CloseProc = close;
  s.RestartProc = restart;
  s.ReadProc = read;
  s.SeekProc = seek;
  s.SizeProc = size;
  s.OpenUser = user;
  return Called("Open");
}
std::int32_t SV_MPEG_CALL FakePause(std::int32_t resume) {
  FakeLibrary().PauseArgument = resume;
  return Called("Pause");
}
std::int32_t SV_MPEG_CALL FakeRestart() {
  return Called("Restart");
}
std::int32_t SV_MPEG_CALL FakeStop() {
  return Called("Stop");
}
std::int32_t SV_MPEG_CALL FakeSetPriority(std::int32_t priority) {
  FakeLibrary().Priority = priority;
  return Called("SetPriority");
}
std::int32_t SV_MPEG_CALL FakeSetOutputDevice(std::int32_t device, const char* name) {
  FakeLibrary().Device = device;
  FakeLibrary().DeviceName = name ? name : "<null>";
  return Called("SetOutputDevice");
}
std::int32_t SV_MPEG_CALL FakePlay(std::int32_t start, std::int32_t end, std::uint8_t* endFlag) {
  TFakeLibraryState& s = FakeLibrary();
  s.PlayStart = start;
  s.PlayEnd = end;
  s.EndFlag = endFlag;
  // The flag is cleared through the pointer here and set later by SignalEnd, so it must be
  // non-null and outlive the playback. Atomic access suits a flag that another thread may poll.
  std::atomic_ref<std::uint8_t>(*endFlag).store(0);
  Called("Play");
  return s.PlayResult;
}
std::int32_t SV_MPEG_CALL FakeClose() {
  return Called("Close");
}
std::int32_t SV_MPEG_CALL FakeGetFrequency() {
  return Called("GetFrequency");
}
std::int32_t SV_MPEG_CALL FakeGetBitrate() {
  return Called("GetBitrate");
}
std::int32_t SV_MPEG_CALL FakeGetLayer() {
  return Called("GetLayer");
}
std::int32_t SV_MPEG_CALL FakeGetPlayerMode() {
  return Called("GetPlayerMode");
}
std::int32_t SV_MPEG_CALL FakeGetCurrentPos() {
  Called("GetCurrentPos");
  return FakeLibrary().Position;
}
std::int32_t SV_MPEG_CALL FakeGetLength() {
  Called("GetLength");
  return FakeLibrary().Length;
}
std::int32_t SV_MPEG_CALL FakeResetPlayerMode() {
  return Called("ResetPlayerMode");
}
std::int32_t SV_MPEG_CALL FakeSeek(std::int32_t) {
  return Called("Seek");
}
// Reading clears the code, so a second read in a row gives 0. This call bypasses Called: logging
// it would overwrite the pending code, and Count("LastError") therefore stays 0.
std::int32_t SV_MPEG_CALL FakeLastError() {
  TFakeLibraryState& s = FakeLibrary();
  std::int32_t code = s.PendingError;
  s.PendingError = 0;
  return code;
}

}  // namespace

TFakeLibraryState& FakeLibrary() {
  // Reset assigns into this same object, so references to it stay valid between tests.
  static TFakeLibraryState state;
  return state;
}

int TFakeLibraryState::Count(const std::string& name) const {
  return static_cast<int>(std::count(Calls.begin(), Calls.end(), name));
}

const std::vector<std::string>& EntryPointNames() {
  // Keep these names in step with the table in Symbol, spelling and case included.
  static const std::vector<std::string> names = {
      "init",        "deinit",          "Open",          "Pause",     "Restart",         "Stop",
      "SetPriority", "SetOutputDevice", "Play",          "Close",     "GetFrequency",    "GetBitrate",
      "GetLayer",    "GetPlayerMode",   "GetCurrentPos", "GetLength", "ResetPlayerMode", "Seek",
      "LastError"};
  return names;
}

void* TFakeLibrary::Symbol(const std::string& name) {
  // Checked before the table, which all instances share, so one library can lack an entry point
  // that another still has.
  if (FMissing.count(name)) return nullptr;
  static const std::map<std::string, void*> table = {
      {"init", reinterpret_cast<void*>(&FakeInit)},
      {"deinit", reinterpret_cast<void*>(&FakeDeinit)},
      {"Open", reinterpret_cast<void*>(&FakeOpen)},
      {"Pause", reinterpret_cast<void*>(&FakePause)},
      {"Restart", reinterpret_cast<void*>(&FakeRestart)},
      {"Stop", reinterpret_cast<void*>(&FakeStop)},
      {"SetPriority", reinterpret_cast<void*>(&FakeSetPriority)},
      {"SetOutputDevice", reinterpret_cast<void*>(&FakeSetOutputDevice)},
      {"Play", reinterpret_cast<void*>(&FakePlay)},
      {"Close", reinterpret_cast<void*>(&FakeClose)},
      {"GetFrequency", reinterpret_cast<void*>(&FakeGetFrequency)},
      {"GetBitrate", reinterpret_cast<void*>(&FakeGetBitrate)},
      {"GetLayer", reinterpret_cast<void*>(&FakeGetLayer)},
      {"GetPlayerMode", reinterpret_cast<void*>(&FakeGetPlayerMode)},
      {"GetCurrentPos", reinterpret_cast<void*>(&FakeGetCurrentPos)},
      {"GetLength", reinterpret_cast<void*>(&FakeGetLength)},
      {"ResetPlayerMode", reinterpret_cast<void*>(&FakeResetPlayerMode)},
      {"Seek", reinterpret_cast<void*>(&FakeSeek)},
      {"LastError", reinterpret_cast<void*>(&FakeLastError)},
  };
  auto it = table.find(name);
  // An unknown name gives null, just like one listed as missing.
  return it == table.end() ? nullptr : it->second;
}

}  // namespace sv::testing
