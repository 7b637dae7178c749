// Prints what the data-file routines give inside a Windows process, one
// key=value line per result; an error prints error=<kind> message=<text>.
//   paths                 sysdir, module (as the system gives it), exe, datafile, decoder
//   short PATH            the 8.3 form of PATH
//   counts [PATH]         ImageCount, SoundCount, SoundOff of PATH (default: DataFilePath)
//   sound [PATH]          PrepareSoundFile and ExtractSound
//   library               ExtractDecoderLibrary
//   resource NAME         size of the raw-data resource NAME
//   share PATH            readers and a settings writer on PATH at the same time
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "platform/Text_win32.h"

namespace {

void Print(const std::string& key, const std::string& value) {
  std::string line = key + "=" + value + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int Run(const std::vector<std::string>& args) {
  using namespace sv;
  const std::string command = args.empty() ? "" : args[0];
  auto pathArg = [&]() { return args.size() > 1 ? args[1] : DataFilePath(); };
  if (command == "paths") {
    Print("sysdir", GetSystemDir());
    wchar_t module[32768];
    DWORD n = GetModuleFileNameW(nullptr, module, 32768);
    Print("module", Narrow(std::wstring(module, n < 32768 ? n : 0)));
    Print("exe", System().ExecutablePath());
    Print("datafile", DataFilePath());
    Print("decoder", DecoderLibraryPath());
  } else if (command == "short" && args.size() == 2) {
    std::wstring path = Widen(args[1]);
    std::wstring buffer(32768, L'\0');
    DWORD n = GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
      throw EStreamError("GetShortPathNameW failed. " + SystemErrorText(GetLastError()));
    buffer.resize(n);
    Print("short", Narrow(buffer));
  } else if (command == "counts") {
    std::string path = pathArg();
    Print("images", std::to_string(ReadImageCount(path)));
    Print("sounds", std::to_string(ReadSoundCount(path)));
    Print("soundoff", std::to_string(ReadSoundOff(path)));
  } else if (command == "sound") {
    std::string path = pathArg();
    SoundFilePath = PrepareSoundFile(path);
    Print("index", std::to_string(SoundEntryIndex));
    Print("soundfile", SoundFilePath);
    ExtractSound(path);
    Print("extracted", FileExists(SoundFilePath) ? "1" : "0");
  } else if (command == "library") {
    ExtractDecoderLibrary();
    Print("library", DecoderLibraryPath());
  } else if (command == "resource" && args.size() == 2) {
    Print("size", std::to_string(System().RawResource(args[1]).size()));
  } else if (command == "share" && args.size() == 2) {
    // The settings dialog's write while the saver thread and the form read.
    TFileStream writer = TFileStream::OpenReadWrite(args[1]);
    TFileStream reader = TFileStream::OpenRead(args[1]);
    Print("images", std::to_string(ReadImageCount(args[1])));
    std::vector<std::uint8_t> settings(kSettingsSize);
    reader.ReadExact(settings.data(), settings.size());
    writer.Write(settings.data(), settings.size());
    Print("soundoff", std::to_string(ReadSoundOff(args[1])));
    Print("share", "ok");
  } else {
    std::fputs(
        "usage: datafileprobe paths|short PATH|counts [PATH]|sound [PATH]|library|resource NAME|share PATH\n",
        stderr);
    return 2;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(sv::Narrow(argv[i]));
  try {
    return Run(args);
  } catch (const sv::EAPIRoutines& e) {
    Print("error", "EAPIRoutines message=" + std::string(e.what()));
  } catch (const sv::EDataFileCorrupt& e) {
    Print("error", "EDataFileCorrupt message=" + std::string(e.what()));
  } catch (const sv::EFOpenError& e) {
    Print("error", "EFOpenError message=" + std::string(e.what()));
  } catch (const sv::EFCreateError& e) {
    Print("error", "EFCreateError message=" + std::string(e.what()));
  } catch (const sv::EResNotFound& e) {
    Print("error", "EResNotFound message=" + std::string(e.what()));
  } catch (const std::exception& e) {
    Print("error", "other message=" + std::string(e.what()));
  }
  return 1;
}
