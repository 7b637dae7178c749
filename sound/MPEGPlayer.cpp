/*
 * Drives the decoder library through entry points bound by name. Loading binds and initialises it,
 * opening hands over a file name or six stream callbacks, and playing passes the address of a byte
 * through which the library signals the end. A polling timer reads the position and that byte,
 * tells the owner's handlers, and stops once playback has ended. Failures are read from the
 * library's last error after a call, and a positive code becomes a TMPEGError. A play count
 * decides between a first start and a restart of the same stream.
 */
#include "sound/MPEGPlayer.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace sv {

const std::array<const char*, 6> ErrorTexts = {
    "MPEG library not loaded", "Internal decoder error",       "Incorrect mode",
    "Input stream error",      "Input stream is non-seekable", "Output device failure",
};

namespace {

// Indexed by TPlayPriority, Idle first at -15 and TimeCritical last at 15, so the order must match
// the enum.
constexpr std::int32_t kPriorityValues[] = {-15, -2, -1, 0, 1, 2, 15};

const char* const kLibraryFileName = "mpegdll.dll";

// Code 3 gives "Input stream error"; code 9 has no entry and gives "MPEG library error 9".
TMPEGError ErrorForCode(std::int32_t code) {
  auto index = static_cast<std::size_t>(code);
  if (code >= 0 && index < ErrorTexts.size())
    return TMPEGError(ErrorTexts[index], static_cast<std::uint8_t>(code));
  // The library keeps to codes 0 to 5; anything else is still an error, not an
  // index out of the table.
  return TMPEGError("MPEG library error " + std::to_string(code), static_cast<std::uint8_t>(code));
}

TMPEGError NotLoaded() {
  return TMPEGError(ErrorTexts[0], 0);
}

// The zero-terminated copy of a name that the library receives; a name that
// does not fit the library's buffer is refused rather than cut to another name.
std::vector<char> ZeroTerminated(const std::string& text, std::size_t buffer, std::int32_t code) {
  // One byte is kept for the terminator: with a buffer of 512, 511 characters pass and 512 are
  // refused.
  if (text.size() >= buffer) throw ErrorForCode(code);
  std::vector<char> copy(buffer, '\0');
  std::memcpy(copy.data(), text.data(), text.size());
  return copy;
}

}  // namespace

std::int32_t PriorityValue(TPlayPriority priority) {
  return kPriorityValues[static_cast<int>(priority)];
}

TMPEGPlayer::TMPEGPlayer(ILibraryLoader& loader, ITimerFactory& timers) : FLoader(loader), FTimers(timers) {
  SetEnded(false);
  FPlaying = false;
}

TMPEGPlayer::~TMPEGPlayer() {
  // The timer's handler captures this, so the timer goes before the rest of the player does.
  FTimer.reset();
  // The owner unloads the library before the player goes. One still loaded
  // may be playing on its own thread, so it stays in the process.
  if (FLibrary) static_cast<void>(FLibrary.release());
}

TPlayPriority TMPEGPlayer::PlayerPriority() const {
  for (int i = 0; i < 7; ++i)
    if (kPriorityValues[i] == FPriority) return static_cast<TPlayPriority>(i);
  return TPlayPriority::Normal;
}

// Without a library the value is only stored, and Play hands it over at the first start.
void TMPEGPlayer::SetPlayerPriority(TPlayPriority value) {
  FPriority = PriorityValue(value);
  if (FLibrary) {
    FEntry.SetPriority(FPriority);
    CheckError();
  }
}

// Zero also switches the timer off, but another value does not switch it on. A timer already
// created keeps its interval.
void TMPEGPlayer::SetTimerFreq(std::int32_t value) {
  FTimerFreq = value;
  if (value == 0) FUseTimer = false;
}

void TMPEGPlayer::SetStreamName(const std::string& value) {
  FStreamName = value;
  if (FOpened) Close();
}

TOutputDevice TMPEGPlayer::OutputDevice() const {
  return FDevice != 0 ? TOutputDevice::pcmfile : TOutputDevice::wavemapper;
}

// The file name must be set first: pcmfile with an empty OutFilename falls back to the wave
// mapper.
void TMPEGPlayer::SetOutputDevice(TOutputDevice value) {
  FDevice =
      (value == TOutputDevice::pcmfile && !FOutFilename.empty()) ? kMpegDevicePcmFile : kMpegDeviceWaveMapper;
}

bool TMPEGPlayer::Ended() const {
  // std::atomic_ref needs a non-const object, hence the cast; the load changes nothing.
  return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(FEnded)).load() != 0;
}

void TMPEGPlayer::SetEnded(bool value) {
  std::atomic_ref<std::uint8_t>(FEnded).store(value ? 1 : 0);
}

std::string TMPEGPlayer::LibraryPath() const {
  std::string path = FPathToDLL;
  // A path ending in a backslash or a drive colon gets no separator, so "C:" gives
  // "C:mpegdll.dll".
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path + kLibraryFileName;
}

std::int32_t TMPEGPlayer::QueryLastError() {
  return FEntry.LastError ? FEntry.LastError() : 0;
}

void TMPEGPlayer::CheckError() {
  std::int32_t code = QueryLastError();
  FLastError = code;
  if (code > 0) throw ErrorForCode(code);
}

void TMPEGPlayer::RequireLibrary() const {
  if (!FLibrary) throw NotLoaded();
}

void TMPEGPlayer::LoadDLL() {
  FLibrary = FLoader.Load(LibraryPath());
  if (!FLibrary) throw TMPEGError("Can't load MPEG library", 0);
  if (!BindMpegEntryPoints(FEntry, [&](const char* name) { return FLibrary->Symbol(name); })) {
    FEntry = {};
    FLibrary.reset();
    throw NotLoaded();
  }
  if (FEntry.init() == 0) {
    // The code has to be read before FEntry is cleared, because QueryLastError answers 0 without a
    // bound LastError.
    std::int32_t code = QueryLastError();
    FLastError = code;
    FEntry = {};
    FLibrary.reset();
    throw ErrorForCode(code);
  }
  FTimer = FTimers.CreateTimer();
  FTimer->SetOnTimer([this] { TimerTick(*this); });
  FTimer->SetEnabled(false);
  // The interval is fixed here. A timer not in use or a negative frequency gives 0, which
  // StartTimer takes as off.
  FTimer->SetInterval(FUseTimer ? static_cast<std::uint32_t>(FTimerFreq < 0 ? 0 : FTimerFreq) : 0);
  FLength = 0;
}

void TMPEGPlayer::UnloadDLL() {
  RequireLibrary();
  if (FOpened) Close();
  // deinit is called while the library is still loaded. The timer object stays, and its next tick
  // stops it because FOpened is false.
  if (FEntry.deinit) FEntry.deinit();
  FLibrary.reset();
  FEntry = {};
}

void TMPEGPlayer::Open() {
  RequireLibrary();
  if (FOpened) Close();
  FOpened = false;
  if (FFromStream) {
    FEntry.Open(nullptr, 1, &StreamOpenProc, &StreamCloseProc, &StreamRestartProc, &StreamReadProc,
                &StreamSeekProc, &StreamSizeProc, this);
    FLastError = QueryLastError();
  } else {
    if (FStreamName.empty()) throw TMPEGError("Can't play non-specified stream", 254);
    std::vector<char> name = ZeroTerminated(FStreamName, kStreamNameBuffer, kMpegStreamError);
    FEntry.Open(name.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FLastError = QueryLastError();
  }
  if (FLastError > 0) throw ErrorForCode(FLastError);
  FOpened = true;
  // A count of 1 means opened but not yet started; above 1, Play goes through Restart.
  FPlayedXTimes = 1;
  FLength = GetStreamLength();
  if (FAutoPlay) Play();
}

void TMPEGPlayer::Play() {
  RequireLibrary();
  if (FPaused) {
    Pause(false);
    return;
  }
  if (FPlaying) return;
  if (!FOpened) {
    Open();
    // With AutoPlay set, Open has already started playback. Going on would find a count of 2 and
    // restart it.
    if (FPlaying || !FOpened) return;
  }
  if (FPlayedXTimes > 1) {
    Restart();
    return;
  }
  FEntry.SetPriority(FPriority);
  CheckError();
  {
    std::vector<char> name = ZeroTerminated(FOutFilename, kOutFilenameBuffer, kMpegOutputError);
    FEntry.SetOutputDevice(FDevice, name.data());
  }
  CheckError();
  // The library keeps reporting through the address of FEnded, so the player must stay in place
  // while it plays.
  std::int32_t r = FEntry.Play(FStartPos, FEndPos, &FEnded);
  std::int32_t code = QueryLastError();
  FLastError = code;
  if (code > 0 || r != 0) throw ErrorForCode(code);
  FPlaying = true;
  ++FPlayedXTimes;
  StartTimer();
}

void TMPEGPlayer::StartTimer() {
  if (FUseTimer && FTimer && FTimer->Interval() != 0) {
    FTimer->SetEnabled(true);
    // One tick runs at once, so the first position is reported without waiting for an interval.
    TimerTick(*this);
  }
}

// Pausing needs running playback, else "Incorrect mode" is raised; resuming without it just clears
// the flag. The library receives 0 to pause and 1 to resume.
void TMPEGPlayer::Pause(bool Value) {
  RequireLibrary();
  if (!FPlaying || Ended()) {
    FPaused = false;
    if (Value) throw TMPEGError(ErrorTexts[kMpegIncorrectMode], kMpegIncorrectMode);
    return;
  }
  FEntry.Pause(Value ? 0 : 1);
  CheckError();
  FPaused = Value;
}

void TMPEGPlayer::Restart() {
  RequireLibrary();
  if (!FOpened) throw TMPEGError(ErrorTexts[kMpegIncorrectMode], kMpegIncorrectMode);
  // Cleared before the library starts again, so the next tick does not take the previous end for a
  // new one.
  SetEnded(false);
  FEntry.Restart();
  CheckError();
  FPlaying = true;
  ++FPlayedXTimes;
  StartTimer();
}

// The state is reset before the library is called, so the player counts as closed even if
// CheckError throws.
void TMPEGPlayer::Close() {
  RequireLibrary();
  FOpened = false;
  FPaused = false;
  FPlaying = false;
  FPlayedXTimes = 0;
  FEntry.Close();
  CheckError();
}

std::int32_t TMPEGPlayer::GetPosition() {
  RequireLibrary();
  std::int32_t r = FEntry.GetCurrentPos();
  CheckError();
  return r;
}

std::int32_t TMPEGPlayer::GetStreamLength() {
  RequireLibrary();
  std::int32_t r = FEntry.GetLength();
  CheckError();
  return r;
}

void TMPEGPlayer::TimerTick(TMPEGPlayer& /*Sender*/) {
  if (!FOpened || !FPlaying) {
    if (FTimer) FTimer->SetEnabled(false);
    return;
  }
  std::int32_t pos = GetPosition();
  if (pos > FLength) pos = 0;
  if (OnPosUpdate) OnPosUpdate(pos, FLength);
  if (Ended()) {
    // The timer and FPlaying are settled before OnPlayEnd, because the handler may call Restart,
    // which turns both on again. Without a handler the end flag stays set.
    if (FTimer) FTimer->SetEnabled(false);
    FPlaying = false;
    if (OnPlayEnd) {
      SetEnded(false);
      OnPlayEnd(*this);
    }
  }
}

// Stream callbacks: called by the library, possibly on its playback thread.
// Nothing may leave them as an exception, since the library is not C++ code
// to this side; a throwing handler counts as a failed call.

void SV_MPEG_CALL TMPEGPlayer::StreamOpenProc(void* user, TMpegBool* nonseekable, void** context) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  if (!self->OnOpenStream) {
    *context = nullptr;
    return;
  }
  bool value = *nonseekable != 0;
  void* ctx = *context;
  try {
    self->OnOpenStream(value, ctx);
  } catch (...) {
    ctx = nullptr;
  }
  *nonseekable = value ? 1 : 0;
  *context = ctx;
}

void SV_MPEG_CALL TMPEGPlayer::StreamCloseProc(void* user, void* context) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  if (!self->OnCloseStream) return;
  try {
    self->OnCloseStream(context);
  } catch (...) {
  }
}

void SV_MPEG_CALL TMPEGPlayer::StreamRestartProc(void* user, void* context, TMpegBool* res) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  bool value = false;
  if (self->OnRestartStream) {
    try {
      self->OnRestartStream(context, value);
    } catch (...) {
      value = false;
    }
  }
  *res = value ? 1 : 0;
}

void SV_MPEG_CALL TMPEGPlayer::StreamReadProc(void* user, void* context, void* buffer, std::int32_t toRead,
                                              std::int32_t* read, TMpegBool* res) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  if (!self->OnReadStream) {
    *res = 0;
    return;
  }
  // The handler starts from the library's own values, so anything it leaves alone goes back as it
  // came. A throw forces only the result to false, not the count.
  bool value = *res != 0;
  std::int32_t count = *read;
  try {
    self->OnReadStream(context, buffer, toRead, count, value);
  } catch (...) {
    value = false;
  }
  *read = count;
  *res = value ? 1 : 0;
}

void SV_MPEG_CALL TMPEGPlayer::StreamSeekProc(void* user, void* context, std::int32_t distance,
                                              std::int32_t moveMethod, std::int32_t* res) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  // The answer when there is no handler or it throws; the size callback uses -1 in the same way.
  std::int32_t value = -1;
  if (self->OnSeekStream) {
    try {
      self->OnSeekStream(context, distance, moveMethod, value);
    } catch (...) {
      value = -1;
    }
  }
  *res = value;
}

void SV_MPEG_CALL TMPEGPlayer::StreamSizeProc(void* user, void* context, std::int32_t* res) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  std::int32_t value = -1;
  if (self->OnGetStreamSize) {
    try {
      self->OnGetStreamSize(context, value);
    } catch (...) {
      value = -1;
    }
  }
  *res = value;
}

}  // namespace sv
