#include "datafile/UserFolder.h"

#include <cstdint>
#include <vector>

#include "datafile/DataFile.h"

namespace sv {

namespace {

std::string InUserFolder(const std::string& name) {
  return UserFolder() + System().PathSeparator() + name;
}

// The file name part of a path built by the system-directory rules.
std::string NameOf(const std::string& path) {
  std::size_t cut = path.find_last_of(System().PathSeparator());
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool HoldsExactly(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (!FileExists(path)) return false;
  try {
    TFileStream file = TFileStream::OpenRead(path);
    if (file.Size() != static_cast<std::int64_t>(bytes.size())) return false;
    std::vector<std::uint8_t> held(bytes.size());
    return file.Read(held.data(), held.size()) == held.size() && held == bytes;
  } catch (const EStreamError&) {
    // A file that cannot be read is no copy of ours; writing it shows why.
    return false;
  }
}

}  // namespace

std::string UserFolder() {
  ISystemInfo& system = System();
  std::string folder = system.LocalAppDataDirectory() + system.PathSeparator() + kUserFolderName;
  CreateFolder(folder);
  return folder;
}

std::string PlaceDecoderLibrary() {
  std::string systemDir = GetSystemDir();
  if (FileExists(DecoderLibraryPath())) return systemDir;
  try {
    ExtractDecoderLibrary();
    return systemDir;
  } catch (const EFCreateError&) {
    // This user cannot create files in the system directory.
  }
  std::string path = InUserFolder(NameOf(DecoderLibraryPath()));
  std::vector<std::uint8_t> library = System().RawResource("PROGRAM1");
  if (!HoldsExactly(path, library)) WriteNewFile(path, library);
  return UserFolder();
}

void PlaceSoundFile(const std::string& dataFile) {
  SoundFilePath.clear();
  try {
    std::string systemPath = PrepareSoundFile(dataFile);
    SoundFilePath = systemPath;
    try {
      ExtractSound(dataFile);
      return;
    } catch (const EFCreateError&) {
      // This user cannot create files in the system directory: a file of
      // that name there (another saver's sound, perhaps) is left alone.
    }
    SoundFilePath = InUserFolder(NameOf(systemPath));
    ExtractSound(dataFile);
  } catch (...) {
    SoundFilePath.clear();
    throw;
  }
}

}  // namespace sv
