// The settings record of a user who cannot write the data file.
//
// The data file sits in the system directory, which a standard user cannot
// write. Such a user's settings are stored for that user instead, as the
// record would stand in the file (all 1096 bytes), under the executable's base
// name; the saver, the preview and the settings dialog read that record in
// place of the file's. Whether the data file can be written is found out by
// opening it for writing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/SaverDataFile.h"

namespace sv {

// The name this saver's record is stored under: the executable's base name,
// as in DataFilePath.
std::string UserSettingsName();

// The stored bytes as a record, when they would be accepted in the data file:
// exactly kSettingsSize bytes (texts with a length byte above 250 are read cut
// to 250, as ReadSettings reads them). nullopt otherwise.
std::optional<SaverSettings> ParseUserRecord(const std::vector<std::uint8_t>& bytes);

// This user's stored record, when there is one and ParseUserRecord accepts it.
std::optional<SaverSettings> ReadUserSettings();

// The record in force for this user: the stored one when valid, otherwise the
// data file's (ReadSettings, with its checks). The data file is read in either
// case, so a missing or damaged data file fails as before.
void ReadActiveSettings(SaverSettings& destination, const std::string& dataFile);
std::int32_t ReadActiveSoundOff(const std::string& dataFile);

enum TSettingsPlace { spDataFile, spUserRecord };

// Opens the data file to write its record: nullopt when the file exists but
// cannot be opened for writing (this user cannot write it). A data file that
// does not exist fails with the platform's open error.
std::optional<TFileStream> OpenRecordForWriting(const std::string& dataFile);

// Writes the record where this user can: into `file` (from
// OpenRecordForWriting) at offset 0, the file's other bytes left as they are,
// and then removes this user's stored record, since the file now says it all;
// where `file` is nullopt, stores it for this user instead. The stream is
// closed on return.
TSettingsPlace WriteActiveSettings(std::optional<TFileStream>& file,
                                   std::span<const std::uint8_t, kSettingsSize> record);
// Both steps on the data file at `dataFile`.
TSettingsPlace WriteActiveSettings(const std::string& dataFile,
                                   std::span<const std::uint8_t, kSettingsSize> record);

}  // namespace sv
