// Finding, reading and extracting from the saver data file.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile/SaverDataFile.h"

namespace sv {

// The program's own exception family.
class ECustomVorblicAbnormal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EVorblicAbnormal : public ECustomVorblicAbnormal {
 public:
  using ECustomVorblicAbnormal::ECustomVorblicAbnormal;
};
class EAPIRoutines : public EVorblicAbnormal {
 public:
  using EVorblicAbnormal::EVorblicAbnormal;
};

// The platform's stream and resource errors.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A data file that breaks the layout: too short, absurd counts, entries or
// payloads outside the file, length bytes above their field. The message names
// the file and what is wrong.
class EDataFileCorrupt : public EReadError {
 public:
  using EReadError::EReadError;
};
class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the data-file routines need from the operating system. Paths are UTF-8.
class ISystemInfo {
 public:
  virtual ~ISystemInfo() = default;
  // The system directory without a trailing separator; throws EAPIRoutines.
  virtual std::string SystemDirectory() = 0;
  // Full path of the running executable, with its long file name.
  virtual std::string ExecutablePath() = 0;
  // The executable's raw-data (RT_RCDATA) resource `name`; throws EResNotFound.
  virtual std::vector<std::uint8_t> RawResource(const std::string& name) = 0;
};

// The process-wide system interface: the platform's one unless replaced
// (tests point it at a temporary folder). Not owned.
ISystemInfo& System();
void SetSystem(ISystemInfo* system);  // nullptr restores the platform's

// A binary file. Read-only and read-write opens let other readers and writers
// in. Every operation throws an EStreamError subclass on failure.
class TFileStream {
 public:
  static TFileStream OpenRead(const std::string& path);       // EFOpenError
  static TFileStream OpenReadWrite(const std::string& path);  // existing file; EFOpenError
  static TFileStream Create(const std::string& path);         // create or empty; EFCreateError
  TFileStream(TFileStream&&) noexcept;
  TFileStream& operator=(TFileStream&&) noexcept;
  ~TFileStream();

  std::int64_t Size() const;
  void Seek(std::int64_t offset);                          // from the start
  std::size_t Read(void* buffer, std::size_t count);       // bytes got, may be short
  void ReadExact(void* buffer, std::size_t count);         // EReadError when short
  void Write(const void* buffer, std::size_t count);       // EWriteError
  const std::string& Path() const { return FPath; }

 private:
  struct TImpl;
  TFileStream(std::string path, std::unique_ptr<TImpl> impl);
  std::string FPath;
  std::unique_ptr<TImpl> FImpl;
};

bool FileExists(const std::string& path);

// Path rules.
std::string GetSystemDir();
std::string DataFilePath();
std::string CurrentMediaPath(const MediaEntry& entry);
std::string DecoderLibraryPath();

// Readers; each opens and closes the file itself.
void ReadSettings(SaverSettings& destination, const std::string& path);
std::int32_t ReadImageCount(const std::string& path);
std::int32_t ReadSoundCount(const std::string& path);
std::int32_t ReadSoundOff(const std::string& path);

// Reading one directory entry and its payload from an open data file, with
// every bound checked against the file's size (EDataFileCorrupt).
MediaEntry ReadMediaEntry(TFileStream& file, std::int32_t index);
std::vector<std::uint8_t> ReadPayload(TFileStream& file, const MediaEntry& entry);

// Sound extraction, in this order: SoundFilePath = PrepareSoundFile(path), then ExtractSound(path).
extern std::int32_t SoundEntryIndex;
extern std::string SoundFilePath;
std::string PrepareSoundFile(const std::string& path);
void ExtractSound(const std::string& path);
void ExtractDecoderLibrary();

}  // namespace sv
