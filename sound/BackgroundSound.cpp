/*
 * Gets the saver's sound from the data file to the speakers in three steps that the form calls in
 * order. FormCreateSteps writes the decoder library and the track to disk and leaves the track's
 * path in SoundFilePath; FormShowSteps reads that path and either starts the MP3 player or hands
 * the track back to the form; FormCloseSteps unloads the library. The player loops through
 * OnPlayEnd. The stream handlers share one heap object per open stream, passed around as an
 * untyped context.
 */
#include "sound/BackgroundSound.h"

#include <exception>

#include "datafile/UserFolder.h"
#include "datafile/UserSettings.h"
#include "rules/TextRules.h"

namespace sv {

namespace {

// The file stream behind Mpeg3Player's stream events. The read position is
// kept here, so every read and seek is explicit about where it works.
struct TSoundStream {
  TFileStream File;
  std::int64_t Position = 0;
};

constexpr std::uint32_t kSettleMilliseconds = 1000;
constexpr std::int32_t kTimerMilliseconds = 500;

}  // namespace

std::string SoundErrorText(const std::string& what, const std::string& where) {
  return where.empty() ? what : what + " (\"" + where + "\")";
}

TBackgroundSound::TBackgroundSound(ILibraryLoader& loader, ITimerFactory& timers)
    : FMpeg3Player(loader, timers) {
  TMPEGPlayer& player = FMpeg3Player;
  player.SetSeekable(false);
  player.SetFromStream(false);
  player.SetPlayerPriority(TPlayPriority::Highest);
  player.SetUseTimer(true);
  player.SetTimerFreq(kTimerMilliseconds);
  player.SetAutoPlay(false);
  player.SetOutputDevice(TOutputDevice::wavemapper);
  player.SetStartPos(0);
  player.SetEndPos(0);
  // The lambda keeps this, so the object must stay at one address while the player can call back;
  // the class cannot be copied.
  player.OnPlayEnd = [this](TMPEGPlayer& sender) { Mpeg3PlayerPlayEnd(sender); };
}

TSoundCreateSteps TBackgroundSound::FormCreateSteps(const std::string& dataFile) {
  try {
    // Cleared first: if a step below raises before a new path is set, the empty path makes
    // StartSound start nothing.
    SoundFilePath.clear();
    if (ReadSoundCount(dataFile) == 0) return {};
    // In the system directory, a library already there (from an earlier run
    // or another saver) is kept; where this user cannot write there, the
    // library and the sound go to the user's own folder.
    FDecoderFolder = PlaceDecoderLibrary();
    PlaceSoundFile(dataFile);
    TSoundCreateSteps steps;
    steps.PauseMilliseconds = kSettleMilliseconds;
    return steps;
  } catch (const std::exception& e) {
    TSoundCreateSteps steps;
    steps.Error = e.what();
    return steps;
  }
}

TSoundShowSteps TBackgroundSound::FormShowSteps(const std::string& dataFile, std::uint32_t waveOutDevices) {
  if (FShown) return {};
  // Set before the attempt, so a start that fails is not tried again either.
  FShown = true;
  FWhere.clear();
  TSoundShowSteps steps;
  try {
    steps.Started = StartSound(dataFile, waveOutDevices);
  } catch (const std::exception& e) {
    steps.Error = SoundErrorText(e.what(), FWhere);
  }
  return steps;
}

TSoundStarted TBackgroundSound::StartSound(const std::string& dataFile, std::uint32_t waveOutDevices) {
  // With no output device the data file is not even read, so it cannot cause an error box here.
  if (waveOutDevices == 0) return stNothing;
  if (ReadActiveSoundOff(dataFile) != 0) return stNothing;
  if (SoundFilePath.empty() || !FileExists(SoundFilePath)) return stNothing;
  if (!HasExtension(SoundFilePath, ".MP3")) return stMediaPlayer;
  // The library is loaded by its full path only, from where it was placed.
  if (FDecoderFolder.empty()) return stNothing;
  TMPEGPlayer& player = FMpeg3Player;
  // The folder must be set before LibraryPath is asked for and LoadDLL runs. FWhere is moved on
  // ahead of each stage that can raise, so an error names the library while loading and the track
  // afterwards.
  player.SetPathToDLL(FDecoderFolder);
  FWhere = player.LibraryPath();
  player.LoadDLL();
  FWhere = SoundFilePath;
  player.OnOpenStream = [this](bool& nonseekable, void*& context) {
    Mpeg3PlayerOpenStream(nonseekable, context);
  };
  player.OnCloseStream = [this](void* context) { Mpeg3PlayerCloseStream(context); };
  player.OnRestartStream = [this](void* context, bool& res) { Mpeg3PlayerRestartStream(context, res); };
  player.OnReadStream = [this](void* context, void* buffer, std::int32_t toRead, std::int32_t& read,
                               bool& res) { Mpeg3PlayerReadStream(context, buffer, toRead, read, res); };
  player.OnSeekStream = [this](void* context, std::int32_t numbytes, std::int32_t moveMethod,
                               std::int32_t& res) {
    Mpeg3PlayerSeekStream(context, numbytes, moveMethod, res);
  };
  player.OnGetStreamSize = [this](void* context, std::int32_t& res) {
    Mpeg3PlayerGetStreamSize(context, res);
  };
  player.SetStreamName(SoundFilePath);
  player.SetStartPos(0);
  // The length is 0 right after loading: play to the end.
  player.SetEndPos(player.Length());
  player.Open();
  player.Play();
  return stMpeg;
}

void TBackgroundSound::FormCloseSteps() {
  try {
    // StartSound sets the player's folder only on the MP3 path, so a match means that path was
    // reached, even if LoadDLL then failed.
    if (FMpeg3Player.PathToDLL().empty() || FMpeg3Player.PathToDLL() != FDecoderFolder) return;
    FMpeg3Player.UnloadDLL();
  } catch (...) {
    // Unloading after a failed LoadDLL raises "MPEG library not loaded"; the
    // form closes as usual either way.
  }
}

void TBackgroundSound::Mpeg3PlayerPlayEnd(TMPEGPlayer& Sender) {
  Sender.Restart();
}

// The context owns the open file, and Mpeg3PlayerCloseStream must get it back to free it. If
// opening raises, Context is not assigned.
void TBackgroundSound::Mpeg3PlayerOpenStream(bool& Nonseekable, void*& Context) {
  // Read access, exclusive: nobody else may read or write the track meanwhile.
  Context = new TSoundStream{TFileStream::OpenReadExclusive(FMpeg3Player.StreamName())};
  Nonseekable = false;
}

void TBackgroundSound::Mpeg3PlayerCloseStream(void* Context) {
  delete static_cast<TSoundStream*>(Context);
}

void TBackgroundSound::Mpeg3PlayerRestartStream(void* Context, bool& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
  if (!stream) {
    res = false;
    return;
  }
  stream->File.Seek(0);
  stream->Position = 0;
  res = stream->Position == 0;
}

void TBackgroundSound::Mpeg3PlayerReadStream(void* Context, void* read_buffer,
                                             std::int32_t nNumberOfBytesToRead,
                                             std::int32_t& nNumberOfBytesRead, bool& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
  res = true;
  nNumberOfBytesRead = 0;
  // A missing stream or a count of zero or less reads as end of data: res stays true with 0 bytes.
  if (!stream || nNumberOfBytesToRead <= 0) return;
  stream->File.Seek(stream->Position);
  std::size_t got = stream->File.Read(read_buffer, static_cast<std::size_t>(nNumberOfBytesToRead));
  stream->Position += static_cast<std::int64_t>(got);
  nNumberOfBytesRead = static_cast<std::int32_t>(got);
}

void TBackgroundSound::Mpeg3PlayerSeekStream(void* Context, std::int32_t numbytes, std::int32_t MoveMethod,
                                             std::int32_t& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
  // -1 is the answer for each refusal, and Position is then unchanged.
  res = -1;
  if (!stream) return;
  std::int64_t base = 0;
  switch (MoveMethod) {
    case 0:
      base = 0;
      break;
    case 1:
      base = stream->Position;
      break;
    case 2:
      base = stream->File.Size();
      break;
    default:
      return;
  }
  // Summed in 64 bits: from position 5, a distance of -6 gives -1 and is refused. A target past
  // the end of the file is accepted here as long as it fits in INT32_MAX.
  std::int64_t target = base + numbytes;
  if (target < 0 || target > INT32_MAX) return;
  stream->File.Seek(target);
  stream->Position = target;
  res = static_cast<std::int32_t>(target);
}

void TBackgroundSound::Mpeg3PlayerGetStreamSize(void* Context, std::int32_t& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
  std::int64_t size = stream ? stream->File.Size() : -1;
  // The result has 32 bits, so a larger file is reported as INT32_MAX; a null context gives -1.
  res = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

}  // namespace sv
