// Finding, reading and extracting from the saver data file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// The message of GetSystemDir's failure.
inline constexpr const char* kSystemDirError = "Could not retrieve the system directroy from windows";
inline constexpr const char* kNoLocalAppDataError =
    "Could not find this user's local application data folder";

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
  // The separator that the path rules put between the system directory and a
  // file name: a backslash on Windows, so that the paths are the saver's own;
  // a slash elsewhere, so that the same rules name real files in tests.
  virtual char PathSeparator() const { return kNativePathSeparator; }

  // This user's folder for programs' local data (%LOCALAPPDATA% on Windows),
  // without a trailing separator; throws EAPIRoutines when there is none.
  virtual std::string LocalAppDataDirectory() { throw EAPIRoutines(kNoLocalAppDataError); }
  // The settings record stored for this user under `name`, as stored; nullopt
  // when there is none (or it is not binary data, or cannot be read).
  virtual std::optional<std::vector<std::uint8_t>> UserRecord(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // Stores the record for this user; throws EWriteError naming where.
  virtual void SetUserRecord(const std::string& name, std::span<const std::uint8_t> bytes) {
    (void)bytes;
    throw EWriteError("Cannot store the settings for this user in \"" + UserRecordPlace(name) +
                      "\": there is no such place here.");
  }
  // Removes this user's record; a missing one is no failure.
  virtual void RemoveUserRecord(const std::string& name) { (void)name; }
  // Where the record of `name` is kept, for messages.
  virtual std::string UserRecordPlace(const std::string& name) const {
    return "HKEY_CURRENT_USER\\Software\\Slidesaver\\" + name;
  }

#ifdef _WIN32
  static constexpr char kNativePathSeparator = '\\';
#else
  static constexpr char kNativePathSeparator = '/';
#endif
};

// The process-wide system interface: the platform's one unless replaced
// (tests point it at a temporary folder). Not owned.
ISystemInfo& System();
void SetSystem(ISystemInfo* system);  // nullptr restores the platform's

// A binary file. Read-only and read-write opens let other readers and writers
// in. Every operation throws an EStreamError subclass on failure.
class TFileStream {
 public:
  static TFileStream OpenRead(const std::string& path);  // EFOpenError
  // Read-only, and on Windows no other opener may read or write the file
  // until it is closed (posix has no such share mode). EFOpenError.
  static TFileStream OpenReadExclusive(const std::string& path);
  static TFileStream OpenReadWrite(const std::string& path);  // existing file; EFOpenError
  static TFileStream Create(const std::string& path);         // create or empty; EFCreateError
  TFileStream(TFileStream&&) noexcept;
  TFileStream& operator=(TFileStream&&) noexcept;
  ~TFileStream();

  std::int64_t Size() const;
  void Seek(std::int64_t offset);                     // from the start
  std::size_t Read(void* buffer, std::size_t count);  // bytes got, may be short
  void ReadExact(void* buffer, std::size_t count);    // EReadError when short
  void Write(const void* buffer, std::size_t count);  // EWriteError
  const std::string& Path() const { return FPath; }

 private:
  struct TImpl;
  TFileStream(std::string path, std::unique_ptr<TImpl> impl);
  std::string FPath;
  std::unique_ptr<TImpl> FImpl;
};

bool FileExists(const std::string& path);
// Creates (or empties) the file at `path` and writes `bytes` into it; a file
// that could not be written in full is removed again. Throws EFCreateError or
// EWriteError.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);
// Deletes a file; false when it could not (a missing file counts as failure).
bool RemoveFile(const std::string& path) noexcept;
// Makes the folder `path` (its parent must exist); a folder already there is
// kept. Throws EFCreateError naming the folder.
void CreateFolder(const std::string& path);

// Path rules.
std::string GetSystemDir();
std::string DataFilePath();
// The executable's file name cut before its first dot (empty without a dot).
std::string ExecutableBaseName();
std::string CurrentMediaPath(const MediaEntry& entry);
// The extension part of CurrentMediaPath: ExtensionOf the stored name, blanks
// and control characters trimmed, with every character left out that could
// make the temporary file's name anything but one file directly in the system
// directory (separators, characters Windows forbids in names, non-ASCII bytes of
// an unknown code page) and without the trailing dots and blanks that Windows
// drops when it opens a file.
std::string SafeMediaExtension(std::string_view fileName);
std::string DecoderLibraryPath();

// Readers; each opens and closes the file itself.
void ReadSettings(SaverSettings& destination, const std::string& path);
// Throws EDataFileCorrupt when an author text's length byte is above the
// field's maximum (ReadSettings reads such a text cut to the maximum).
void CheckAuthorTexts(const SaverSettings& settings, const std::string& path);
std::int32_t ReadImageCount(const std::string& path);
std::int32_t ReadSoundCount(const std::string& path);
std::int32_t ReadSoundOff(const std::string& path);

// Reading one directory entry and its payload from an open data file, with
// every bound checked against the file's size (EDataFileCorrupt).
MediaEntry ReadMediaEntry(TFileStream& file, std::int32_t index);
std::vector<std::uint8_t> ReadPayload(TFileStream& file, const MediaEntry& entry);
// Throws EDataFileCorrupt unless the entry's payload lies inside the file.
void CheckPayload(TFileStream& file, const MediaEntry& entry);

// Sound extraction, in this order: SoundFilePath = PrepareSoundFile(path), then ExtractSound(path).
extern std::int32_t SoundEntryIndex;
extern std::string SoundFilePath;
std::string PrepareSoundFile(const std::string& path);
void ExtractSound(const std::string& path);
void ExtractDecoderLibrary();

}  // namespace sv
