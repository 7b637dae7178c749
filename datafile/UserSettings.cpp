#include "datafile/UserSettings.h"

#include <optional>

#include "datafile/DataFile.h"

namespace sv {

std::string UserSettingsName() {
  return ExecutableBaseName();
}

std::optional<SaverSettings> ParseUserRecord(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != kSettingsSize) return std::nullopt;
  // A text whose length byte is above 250 is read cut, as the data file's is:
  // the dialog stores the record as it read it, so refusing it here would lose
  // a standard user's settings over bytes nobody sees.
  return ParseSettings(std::span<const std::uint8_t, kSettingsSize>(bytes.data(), kSettingsSize));
}

std::optional<SaverSettings> ReadUserSettings() {
  std::optional<std::vector<std::uint8_t>> stored = System().UserRecord(UserSettingsName());
  if (!stored) return std::nullopt;
  return ParseUserRecord(*stored);
}

void ReadActiveSettings(SaverSettings& destination, const std::string& dataFile) {
  SaverSettings settings;
  ReadSettings(settings, dataFile);
  if (std::optional<SaverSettings> user = ReadUserSettings()) settings = *user;
  destination = settings;
}

std::int32_t ReadActiveSoundOff(const std::string& dataFile) {
  std::int32_t soundOff = ReadSoundOff(dataFile);
  if (std::optional<SaverSettings> user = ReadUserSettings()) soundOff = user->SoundOff;
  return soundOff;
}

std::optional<TFileStream> OpenRecordForWriting(const std::string& dataFile) {
  try {
    return TFileStream::OpenReadWrite(dataFile);
  } catch (const EFOpenError&) {
    if (!FileExists(dataFile)) throw;
  }
  return std::nullopt;
}

TSettingsPlace WriteActiveSettings(std::optional<TFileStream>& file,
                                   std::span<const std::uint8_t, kSettingsSize> record) {
  if (!file) {
    System().SetUserRecord(UserSettingsName(), record);
    return spUserRecord;
  }
  file->Seek(0);
  file->Write(record.data(), record.size());
  file.reset();
  System().RemoveUserRecord(UserSettingsName());
  return spDataFile;
}

TSettingsPlace WriteActiveSettings(const std::string& dataFile,
                                   std::span<const std::uint8_t, kSettingsSize> record) {
  std::optional<TFileStream> file = OpenRecordForWriting(dataFile);
  return WriteActiveSettings(file, record);
}

}  // namespace sv
