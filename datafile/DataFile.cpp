#include "datafile/DataFile.h"

#include <algorithm>
#include <array>
#include <exception>

namespace sv {

std::int32_t SoundEntryIndex = 0;
std::string SoundFilePath;

namespace {

// Bytes moved per step when a payload is copied to another file, so that a
// large sound never has to sit in memory as a whole.
constexpr std::size_t kCopyChunk = 64 * 1024;

[[noreturn]] void Corrupt(const std::string& path, const std::string& fault) {
  throw EDataFileCorrupt("The data file \"" + path + "\" is damaged: " + fault + ".");
}

std::string Bytes(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::array<std::uint8_t, kSettingsSize> ReadSettingsBytes(TFileStream& file) {
  std::int64_t size = file.Size();
  if (size < static_cast<std::int64_t>(kSettingsSize))
    Corrupt(file.Path(),
            "it is " + Bytes(size) + " long, shorter than its " + Bytes(kSettingsSize) + " settings record");
  std::array<std::uint8_t, kSettingsSize> bytes;
  file.Seek(0);
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

// The counts, checked so that every later use of them stays inside the file:
// neither is negative and the whole directory (pictures, then sounds) fits.
MediaCounts ReadCounts(TFileStream& file) {
  std::int64_t size = file.Size();
  if (size < static_cast<std::int64_t>(kDirectoryOffset))
    Corrupt(file.Path(), "it is " + Bytes(size) + " long, shorter than the " + Bytes(kDirectoryOffset) +
                             " of its settings and counts");
  std::array<std::uint8_t, kCountsSize> bytes;
  file.Seek(kCountsOffset);
  file.ReadExact(bytes.data(), bytes.size());
  MediaCounts counts = ParseCounts(bytes);
  if (counts.ImageCount < 0) Corrupt(file.Path(), "its ImageCount is " + std::to_string(counts.ImageCount));
  if (counts.SoundCount < 0) Corrupt(file.Path(), "its SoundCount is " + std::to_string(counts.SoundCount));
  std::int64_t entries = static_cast<std::int64_t>(counts.ImageCount) + counts.SoundCount;
  std::int64_t end = EntryOffset(entries);
  if (end > size)
    Corrupt(file.Path(), "its directory of " + std::to_string(entries) + " entries ends at byte " +
                             std::to_string(end) + ", past the end of the file (" + Bytes(size) + ")");
  return counts;
}

template <std::size_t Max>
void CheckText(const std::string& path, const char* field, const TShortString<Max>& text) {
  if (!text.LengthValid())
    Corrupt(path, std::string("the length byte of its ") + field + " is " + std::to_string(text.Bytes[0]) +
                      ", above the field's maximum of " + std::to_string(Max));
}

// Leading and trailing characters of code 32 or less removed.
std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllowedInFileName(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) return false;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return false;
    default:
      return true;
  }
}

std::string InSystemDir(std::string_view name) {
  ISystemInfo& system = System();
  std::string dir = system.SystemDirectory();
  return dir + system.PathSeparator() + std::string(name);
}

// Creates (or empties) the file at `path` and lets `fill` write it; a file
// that could not be written in full is removed again, so that no later run
// mistakes a stub for the real thing.
template <typename TFill>
void FillNewFile(const std::string& path, TFill fill) {
  TFileStream out = TFileStream::Create(path);
  try {
    fill(out);
  } catch (...) {
    { TFileStream closing = std::move(out); }
    RemoveFile(path);
    throw;
  }
}

}  // namespace

std::string GetSystemDir() {
  return System().SystemDirectory();
}

std::string ExecutableBaseName() {
  std::string exe = System().ExecutablePath();
  // The rule cuts at backslashes and colons; a slash is taken as a separator
  // as well, since Windows accepts it in paths and no file name can hold one.
  std::size_t cut = exe.find_last_of("\\:/");
  std::string name = cut == std::string::npos ? exe : exe.substr(cut + 1);
  std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string DataFilePath() {
  return InSystemDir(ExecutableBaseName() + ".vyr");
}

std::string SafeMediaExtension(std::string_view fileName) {
  std::string kept;
  for (char c : ExtensionOf(fileName))
    if (AllowedInFileName(c)) kept += c;
  std::string_view ext = TrimBlanks(kept);
  while (!ext.empty() && (ext.back() == '.' || ext.back() == ' ')) ext.remove_suffix(1);
  return std::string(ext);
}

std::string CurrentMediaPath(const MediaEntry& entry) {
  return InSystemDir("vyrcurrf" + SafeMediaExtension(entry.FileName.Text()));
}

std::string DecoderLibraryPath() {
  return InSystemDir("Mpegdll.dll");
}

void ReadSettings(SaverSettings& destination, const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  // An author text whose length byte is above the field's maximum reads cut
  // to the maximum (TShortString::Text): it is damage that the saver, which
  // never shows those texts, has no reason to refuse the file for.
  destination = ParseSettings(ReadSettingsBytes(file));
}

void CheckAuthorTexts(const SaverSettings& settings, const std::string& path) {
  CheckText(path, "AuthorUrl", settings.AuthorUrl);
  CheckText(path, "AuthorCompanyName", settings.AuthorCompanyName);
  CheckText(path, "AuthorCopyright", settings.AuthorCopyright);
}

std::int32_t ReadImageCount(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  return ReadCounts(file).ImageCount;
}

std::int32_t ReadSoundCount(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  return ReadCounts(file).SoundCount;
}

std::int32_t ReadSoundOff(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  return ParseSettings(ReadSettingsBytes(file)).SoundOff;
}

MediaEntry ReadMediaEntry(TFileStream& file, std::int32_t index) {
  std::int64_t size = file.Size();
  if (index < 0) Corrupt(file.Path(), "it has no directory entry " + std::to_string(index));
  std::int64_t start = EntryOffset(index);
  if (start + static_cast<std::int64_t>(kEntrySize) > size)
    Corrupt(file.Path(), "directory entry " + std::to_string(index) + " (bytes " + std::to_string(start) +
                             " to " + std::to_string(start + kEntrySize - 1) +
                             ") lies past the end of the file (" + Bytes(size) + ")");
  std::array<std::uint8_t, kEntrySize> bytes;
  file.Seek(start);
  file.ReadExact(bytes.data(), bytes.size());
  MediaEntry entry = ParseEntry(bytes);
  if (!entry.FileName.LengthValid())
    Corrupt(file.Path(), "the file name of directory entry " + std::to_string(index) + " has length byte " +
                             std::to_string(entry.FileName.Bytes[0]) + ", above the field's maximum of " +
                             std::to_string(kFileNameMax));
  return entry;
}

void CheckPayload(TFileStream& file, const MediaEntry& entry) {
  std::int64_t size = file.Size();
  std::string what = "the payload of \"" + entry.FileName.Text() + "\"";
  if (entry.PayloadOffset < 0)
    Corrupt(file.Path(), what + " starts at offset " + std::to_string(entry.PayloadOffset));
  if (entry.PayloadSize < 0) Corrupt(file.Path(), what + " has size " + std::to_string(entry.PayloadSize));
  std::int64_t end = static_cast<std::int64_t>(entry.PayloadOffset) + entry.PayloadSize;
  if (end > size)
    Corrupt(file.Path(), what + " (" + Bytes(entry.PayloadSize) + " at offset " +
                             std::to_string(entry.PayloadOffset) + ") ends past the end of the file (" +
                             Bytes(size) + ")");
}

std::vector<std::uint8_t> ReadPayload(TFileStream& file, const MediaEntry& entry) {
  CheckPayload(file, entry);
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(entry.PayloadSize));
  file.Seek(entry.PayloadOffset);
  file.ReadExact(payload.data(), payload.size());
  return payload;
}

std::string PrepareSoundFile(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  ReadSettingsBytes(file);
  MediaCounts counts = ReadCounts(file);
  SoundEntryIndex = counts.ImageCount + counts.SoundCount - 1;
  MediaEntry entry = ReadMediaEntry(file, SoundEntryIndex);
  return CurrentMediaPath(entry);
}

void ExtractSound(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  MediaEntry entry = ReadMediaEntry(file, SoundEntryIndex);
  FillNewFile(SoundFilePath, [&](TFileStream& out) {
    // Checked once the file has been emptied: a damaged entry then leaves no
    // file at SoundFilePath, rather than an earlier run's sound (perhaps of
    // another saver) that the form would go on to play.
    CheckPayload(file, entry);
    file.Seek(entry.PayloadOffset);
    std::vector<std::uint8_t> chunk;
    for (std::int64_t done = 0; done < entry.PayloadSize;) {
      chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(entry.PayloadSize - done, kCopyChunk)));
      file.ReadExact(chunk.data(), chunk.size());
      out.Write(chunk.data(), chunk.size());
      done += static_cast<std::int64_t>(chunk.size());
    }
  });
}

void ExtractDecoderLibrary() {
  WriteNewFile(DecoderLibraryPath(), System().RawResource("PROGRAM1"));
}

void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  FillNewFile(path, [&](TFileStream& out) { out.Write(bytes.data(), bytes.size()); });
}

void TFileStream::ReadExact(void* buffer, std::size_t count) {
  std::size_t got = Read(buffer, count);
  if (got != count)
    throw EReadError("Stream read error in file \"" + FPath + "\": " + std::to_string(got) + " of " +
                     std::to_string(count) + " bytes read.");
}

}  // namespace sv
