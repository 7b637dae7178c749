// TMPEGPlayer: plays one MPEG audio stream through the decoder library, bound
// by name at run time, and reports the position and the end of playback from a
// polling timer on the owner's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Library.h"
#include "platform/Timer.h"
#include "sound/MpegLibrary.h"

namespace sv {

enum class TPlayPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
enum class TOutputDevice { wavemapper, pcmfile };

class TMPEGPlayer;

// Stream events; the reference arguments are the ones a handler writes back.
// In stream mode the library may call them from its playback thread.
using TOpenStreamEvent = std::function<void(bool& Nonseekable, void*& Context)>;
using TCloseStreamEvent = std::function<void(void* Context)>;
using TRestartStreamEvent = std::function<void(void* Context, bool& res)>;
using TReadStreamEvent =
    std::function<void(void* Context, void* read_buffer, std::int32_t nNumberOfBytesToRead,
                       std::int32_t& nNumberOfBytesRead, bool& res)>;
using TSeekStreamEvent =
    std::function<void(void* Context, std::int32_t numbytes, std::int32_t MoveMethod, std::int32_t& res)>;
using TGetStreamSizeEvent = std::function<void(void* Context, std::int32_t& res)>;
using TPosUpdateEvent = std::function<void(std::int32_t Pos, std::int32_t Len)>;
using TNotifyEvent = std::function<void(TMPEGPlayer& Sender)>;

class TMPEGError : public std::runtime_error {
 public:
  TMPEGError(const std::string& message, std::uint8_t code) : std::runtime_error(message), ErrorCode(code) {}
  std::uint8_t ErrorCode;
};

// Texts of the library's codes 0 to 5.
extern const std::array<const char*, 6> ErrorTexts;

// Thread priority value that the library's SetPriority receives for a member.
std::int32_t PriorityValue(TPlayPriority priority);

class TMPEGPlayer {
 public:
  // loader and timers must outlive the player.
  TMPEGPlayer(ILibraryLoader& loader, ITimerFactory& timers);
  virtual ~TMPEGPlayer();
  TMPEGPlayer(const TMPEGPlayer&) = delete;
  TMPEGPlayer& operator=(const TMPEGPlayer&) = delete;

  // Properties.
  bool Seekable() const { return FSeekable; }
  void SetSeekable(bool value) { FSeekable = value; }
  bool FromStream() const { return FFromStream; }
  void SetFromStream(bool value) { FFromStream = value; }
  TPlayPriority PlayerPriority() const;
  void SetPlayerPriority(TPlayPriority value);
  bool UseTimer() const { return FUseTimer; }
  void SetUseTimer(bool value) { FUseTimer = value; }
  std::int32_t TimerFreq() const { return FTimerFreq; }
  void SetTimerFreq(std::int32_t value);
  bool AutoPlay() const { return FAutoPlay; }
  void SetAutoPlay(bool value) { FAutoPlay = value; }
  const std::string& StreamName() const { return FStreamName; }
  void SetStreamName(const std::string& value);
  TOutputDevice OutputDevice() const;
  void SetOutputDevice(TOutputDevice value);
  const std::string& OutFilename() const { return FOutFilename; }
  void SetOutFilename(const std::string& value) { FOutFilename = value; }
  const std::string& PathToDLL() const { return FPathToDLL; }
  void SetPathToDLL(const std::string& value) { FPathToDLL = value; }
  std::int32_t StartPos() const { return FStartPos; }
  void SetStartPos(std::int32_t value) { FStartPos = value; }
  std::int32_t EndPos() const { return FEndPos; }
  void SetEndPos(std::int32_t value) { FEndPos = value; }
  std::int32_t PlayedXTimes() const { return FPlayedXTimes; }

  TOpenStreamEvent OnOpenStream;
  TCloseStreamEvent OnCloseStream;
  TRestartStreamEvent OnRestartStream;
  TGetStreamSizeEvent OnGetStreamSize;
  TSeekStreamEvent OnSeekStream;
  TReadStreamEvent OnReadStream;
  TPosUpdateEvent OnPosUpdate;
  TNotifyEvent OnPlayEnd;

  // Operations; all but LoadDLL raise "MPEG library not loaded" (code 0)
  // without a library.
  void LoadDLL();
  void UnloadDLL();
  void Open();
  void Play();
  void Pause(bool Value);
  void Restart();
  void Close();
  std::int32_t GetPosition();
  std::int32_t GetStreamLength();

  // The timer's handler; Sender is the player.
  virtual void TimerTick(TMPEGPlayer& Sender);

  // State, for the owner and the tests.
  bool Loaded() const { return FLibrary != nullptr; }
  bool Opened() const { return FOpened; }
  bool Playing() const { return FPlaying; }
  bool Paused() const { return FPaused; }
  bool Ended() const;
  std::int32_t Length() const { return FLength; }
  std::int32_t LastErrorCode() const { return FLastError; }
  // The player's timer; nullptr before LoadDLL.
  ITimer* Timer() const { return FTimer.get(); }
  // The path LoadDLL loads for the current PathToDLL.
  std::string LibraryPath() const;

  // Bounds of the buffers the names are handed over in, terminator included.
  // A longer StreamName is refused by Open with "Input stream error" (3), a
  // longer OutFilename by Play with "Output device failure" (5): cutting them
  // would name another file.
  static constexpr std::size_t kStreamNameBuffer = 512;
  static constexpr std::size_t kOutFilenameBuffer = 260;

 private:
  std::int32_t QueryLastError();
  void CheckError();
  void RequireLibrary() const;
  void StartTimer();
  void SetEnded(bool value);

  static void SV_MPEG_CALL StreamOpenProc(void* user, TMpegBool* nonseekable, void** context);
  static void SV_MPEG_CALL StreamCloseProc(void* user, void* context);
  static void SV_MPEG_CALL StreamRestartProc(void* user, void* context, TMpegBool* res);
  static void SV_MPEG_CALL StreamReadProc(void* user, void* context, void* buffer, std::int32_t toRead,
                                          std::int32_t* read, TMpegBool* res);
  static void SV_MPEG_CALL StreamSeekProc(void* user, void* context, std::int32_t distance,
                                          std::int32_t moveMethod, std::int32_t* res);
  static void SV_MPEG_CALL StreamSizeProc(void* user, void* context, std::int32_t* res);

  ILibraryLoader& FLoader;
  ITimerFactory& FTimers;

  std::unique_ptr<ILibrary> FLibrary;
  std::string FPathToDLL;
  std::string FStreamName;
  std::string FOutFilename;
  std::int32_t FDevice = 0;
  std::int32_t FStartPos = 0;
  std::int32_t FEndPos = 0;
  bool FOpened = false;
  bool FPlaying = false;
  bool FPaused = false;
  // Written by the library's playback thread; always accessed through
  // std::atomic_ref, on this side and on the library's.
  alignas(std::uint32_t) std::uint8_t FEnded = 0;
  bool FAutoPlay = false;
  std::int32_t FPriority = 0;
  bool FSeekable = false;
  bool FFromStream = false;
  bool FUseTimer = false;
  std::int32_t FTimerFreq = 0;
  std::int32_t FPlayedXTimes = 0;
  std::unique_ptr<ITimer> FTimer;
  std::int32_t FLength = 0;
  TMpegEntryPoints FEntry;
  std::int32_t FLastError = 0;
};

}  // namespace sv
