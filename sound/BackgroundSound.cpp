#include "sound/BackgroundSound.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "datafile/UserFolder.h"
#include "datafile/UserSettings.h"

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

bool IsMp3File(const std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  if (path.find_first_of("\\:/", dot) != std::string::npos) return false;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".MP3";
}

TBackgroundSound::TBackgroundSound(TSoundServices services) : FServices(std::move(services)) {
  FMpeg3Player = std::make_unique<TMPEGPlayer>(*FServices.LibraryLoader, *FServices.TimerFactory);
  TMPEGPlayer& player = *FMpeg3Player;
  player.SetSeekable(false);
  player.SetFromStream(false);
  player.SetPlayerPriority(TPlayPriority::Highest);
  player.SetUseTimer(true);
  player.SetTimerFreq(kTimerMilliseconds);
  player.SetAutoPlay(false);
  player.SetOutputDevice(TOutputDevice::wavemapper);
  player.SetStartPos(0);
  player.SetEndPos(0);
  player.OnPlayEnd = [this](TMPEGPlayer& sender) { Mpeg3PlayerPlayEnd(sender); };
}

TBackgroundSound::~TBackgroundSound() {
  // The form's close has released the library; the media player closes its
  // device as it goes.
  FMpeg3Player.reset();
  FServices.MediaPlayer.reset();
}

void TBackgroundSound::ShowError(const std::string& message) {
  try {
    if (FServices.ErrorReporter) FServices.ErrorReporter->ShowError(message);
  } catch (...) {
    // An error box that cannot be shown leaves nothing else to tell.
  }
}

void TBackgroundSound::FormCreateSteps(const std::string& dataFile) {
  try {
    SoundFilePath.clear();
    if (ReadSoundCount(dataFile) == 0) return;
    // In the system directory, a library already there (from an earlier run
    // or another saver) is kept; where this user cannot write there, the
    // library and the sound go to the user's own folder.
    FDecoderFolder = PlaceDecoderLibrary();
    PlaceSoundFile(dataFile);
    FServices.System->Sleep(kSettleMilliseconds);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TBackgroundSound::FormShowSteps(const std::string& dataFile) {
  if (FShown) return;
  FShown = true;
  FWhere.clear();
  try {
    StartSound(dataFile);
  } catch (const std::exception& e) {
    // The player's and the media device's texts say what failed, not with
    // which file: the box adds it.
    ShowError(FWhere.empty() ? std::string(e.what()) : std::string(e.what()) + " (\"" + FWhere + "\")");
  }
}

void TBackgroundSound::StartSound(const std::string& dataFile) {
  if (FServices.System->WaveOutDeviceCount() == 0) return;
  if (ReadActiveSoundOff(dataFile) != 0) return;
  if (SoundFilePath.empty() || !FileExists(SoundFilePath)) return;
  if (IsMp3File(SoundFilePath)) {
    // The library is loaded by its full path only, from where it was placed.
    if (FDecoderFolder.empty()) return;
    TMPEGPlayer& player = *FMpeg3Player;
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
    FStarted = stMpeg;
  } else {
    IMediaPlayer& media = *FServices.MediaPlayer;
    FWhere = SoundFilePath;
    media.SetFileName(SoundFilePath);
    media.Open();
    media.Play();
    FStarted = stMediaPlayer;
  }
}

void TBackgroundSound::FormCloseSteps() {
  try {
    if (FMpeg3Player->PathToDLL().empty() || FMpeg3Player->PathToDLL() != FDecoderFolder) return;
    FMpeg3Player->UnloadDLL();
  } catch (...) {
    // Unloading after a failed LoadDLL raises "MPEG library not loaded"; the
    // form closes as usual either way.
  }
}

void TBackgroundSound::Mpeg3PlayerPlayEnd(TMPEGPlayer& Sender) {
  Sender.Restart();
}

void TBackgroundSound::Mpeg3PlayerOpenStream(bool& Nonseekable, void*& Context) {
  // Read access, exclusive: nobody else may read or write the track meanwhile.
  Context = new TSoundStream{TFileStream::OpenReadExclusive(FMpeg3Player->StreamName())};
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
  if (!stream || nNumberOfBytesToRead <= 0) return;
  stream->File.Seek(stream->Position);
  std::size_t got = stream->File.Read(read_buffer, static_cast<std::size_t>(nNumberOfBytesToRead));
  stream->Position += static_cast<std::int64_t>(got);
  nNumberOfBytesRead = static_cast<std::int32_t>(got);
}

void TBackgroundSound::Mpeg3PlayerSeekStream(void* Context, std::int32_t numbytes, std::int32_t MoveMethod,
                                             std::int32_t& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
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
  std::int64_t target = base + numbytes;
  if (target < 0 || target > INT32_MAX) return;
  stream->File.Seek(target);
  stream->Position = target;
  res = static_cast<std::int32_t>(target);
}

void TBackgroundSound::Mpeg3PlayerGetStreamSize(void* Context, std::int32_t& res) {
  auto* stream = static_cast<TSoundStream*>(Context);
  std::int64_t size = stream ? stream->File.Size() : -1;
  res = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

}  // namespace sv
