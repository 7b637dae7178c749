// The full-screen form's background sound: the sound steps of its FormCreate,
// FormShow and FormClose, the MP3 loop and the six stream handlers of
// Mpeg3Player. Each step catches its own errors and shows them through the
// error reporter; the saver goes on without sound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datafile/DataFile.h"
#include "sound/MPEGPlayer.h"
#include "sound/SoundPlatform.h"

namespace sv {

struct TSoundServices {
  std::unique_ptr<ISoundSystem> System;
  std::unique_ptr<ILibraryLoader> LibraryLoader;
  std::unique_ptr<ITimerFactory> TimerFactory;
  std::unique_ptr<IMediaPlayer> MediaPlayer;  // SaverMediaPlayer
  std::unique_ptr<IErrorReporter> ErrorReporter;
};

class TBackgroundSound {
 public:
  // Mpeg3Player is set up here as the form has it: priority Highest, timer on
  // at 500 ms, wave mapper output, OnPlayEnd bound to Mpeg3PlayerPlayEnd.
  explicit TBackgroundSound(TSoundServices services);
  ~TBackgroundSound();
  TBackgroundSound(const TBackgroundSound&) = delete;
  TBackgroundSound& operator=(const TBackgroundSound&) = delete;

  // Last steps of FormCreate: write out the decoder library (when missing) and
  // the sound, then pause 1000 ms. dataFile is DataFilePath().
  void FormCreateSteps(const std::string& dataFile);
  // Last steps of the first FormShow, after the saver thread was created:
  // start the sound. A second call does nothing.
  void FormShowSteps(const std::string& dataFile);
  // Sound step of FormClose: release the decoder library when the MP3 path was
  // taken. Never fails.
  void FormCloseSteps();

  TMPEGPlayer& Mpeg3Player() { return *FMpeg3Player; }
  // What FormShowSteps started, for the owner and the tests.
  enum TStarted { stNothing, stMpeg, stMediaPlayer };
  TStarted Started() const { return FStarted; }

  // OnPlayEnd: play the track again from its beginning.
  void Mpeg3PlayerPlayEnd(TMPEGPlayer& Sender);

  // Stream handlers of Mpeg3Player; the context is the file stream that
  // Mpeg3PlayerOpenStream opens on StreamName.
  void Mpeg3PlayerOpenStream(bool& Nonseekable, void*& Context);
  void Mpeg3PlayerCloseStream(void* Context);
  void Mpeg3PlayerRestartStream(void* Context, bool& res);
  void Mpeg3PlayerReadStream(void* Context, void* read_buffer, std::int32_t nNumberOfBytesToRead,
                             std::int32_t& nNumberOfBytesRead, bool& res);
  void Mpeg3PlayerSeekStream(void* Context, std::int32_t numbytes, std::int32_t MoveMethod,
                             std::int32_t& res);
  void Mpeg3PlayerGetStreamSize(void* Context, std::int32_t& res);

 private:
  void ShowError(const std::string& message);
  void StartSound(const std::string& dataFile);

  TSoundServices FServices;
  std::unique_ptr<TMPEGPlayer> FMpeg3Player;
  // The folder the decoder library was placed in by FormCreateSteps (the
  // system directory or this user's folder); empty until then.
  std::string FDecoderFolder;
  // The file the sound start was working with, for its error box.
  std::string FWhere;
  bool FShown = false;
  TStarted FStarted = stNothing;
};

// True when path's extension, folded to upper case, is ".MP3".
bool IsMp3File(const std::string& path);

}  // namespace sv
