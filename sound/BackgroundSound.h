// The full-screen form's background sound: the sound steps of its FormCreate,
// FormShow and FormClose, the MP3 loop and the six stream handlers of
// Mpeg3Player. The steps read the data file and decide from plain inputs what
// happens; the MP3 path they take themselves, through the player and its
// decoder library, and what is left to the platform (the pause, the media
// player, the error box) they hand back as plain data. No step raises: an
// error becomes the message of an error box and the saver goes on without sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datafile/DataFile.h"
#include "platform/Library.h"
#include "platform/Timer.h"
#include "sound/MPEGPlayer.h"

namespace sv {

// What FormCreateSteps leaves to the form.
struct TSoundCreateSteps {
  // Not empty: the error box's message; the steps stopped where it was raised.
  std::string Error;
  // The form sleeps this long once the files are written out.
  std::uint32_t PauseMilliseconds = 0;
};

// What the sound start took: stMediaPlayer leaves it to the form to play
// SoundFilePath once through its media player.
enum TSoundStarted { stNothing, stMpeg, stMediaPlayer };

struct TSoundShowSteps {
  TSoundStarted Started = stNothing;
  // Not empty: the error box's message.
  std::string Error;
};

class TBackgroundSound {
 public:
  // loader and timers: the decoder library and the player's polling timer, on
  // the form's thread; they must outlive this. Mpeg3Player is set up here as
  // the form has it: priority Highest, timer on at 500 ms, wave mapper output,
  // OnPlayEnd bound to Mpeg3PlayerPlayEnd.
  TBackgroundSound(ILibraryLoader& loader, ITimerFactory& timers);
  TBackgroundSound(const TBackgroundSound&) = delete;
  TBackgroundSound& operator=(const TBackgroundSound&) = delete;

  // Last steps of FormCreate: write out the decoder library (when missing) and
  // the sound. dataFile is DataFilePath().
  TSoundCreateSteps FormCreateSteps(const std::string& dataFile);
  // Last steps of the first FormShow, after the saver thread was created:
  // start the sound. waveOutDevices: how many wave-out devices the system has.
  // A second call starts nothing.
  TSoundShowSteps FormShowSteps(const std::string& dataFile, std::uint32_t waveOutDevices);
  // Sound step of FormClose: release the decoder library when the MP3 path was
  // taken. Never fails.
  void FormCloseSteps();

  TMPEGPlayer& Mpeg3Player() { return FMpeg3Player; }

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
  TSoundStarted StartSound(const std::string& dataFile, std::uint32_t waveOutDevices);

  TMPEGPlayer FMpeg3Player;
  // The folder the decoder library was placed in by FormCreateSteps (the
  // system directory or this user's folder); empty until then.
  std::string FDecoderFolder;
  // The file the sound start was working with, for its error box.
  std::string FWhere;
  bool FShown = false;
};

// The error box's message for an error raised while the sound start worked
// with the file `where`: the player's and the media device's texts say what
// failed, not with which file.
std::string SoundErrorText(const std::string& what, const std::string& where);

}  // namespace sv
