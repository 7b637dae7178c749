// The data-file readers over one fuzzed file: the settings record, the counts,
// every directory entry the saver could read and its payload, and the sound's
// preparation and extraction into a scratch system directory.
//
// The readers may refuse a file only with the stream errors (EStreamError and
// its EDataFileCorrupt) or the program's own family; any other exception, a
// crash or a sanitizer report is a finding.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "datafile/DataFile.h"
#include "datafile/SaverDataFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeSystem.h"

namespace {

// Entries looked at per input beyond the pictures' first few and the sound's.
constexpr std::int32_t kEntriesPerInput = 8;

void ReadEverything(const std::string& path) {
  sv::SaverSettings settings;
  sv::ReadSettings(settings, path);
  // Parsed fields must come back as they were stored.
  std::array<std::uint8_t, sv::kSettingsSize> again{};
  sv::SerializeSettings(settings, again);
  sv::SaverSettings reparsed = sv::ParseSettings(again);
  if (reparsed.IntervalSeconds != settings.IntervalSeconds || reparsed.EffectFlags != settings.EffectFlags)
    __builtin_trap();
  (void)settings.AuthorUrl.Text();
  (void)settings.AuthorCompanyName.Text();
  (void)settings.AuthorCopyright.Text();

  const std::int32_t images = sv::ReadImageCount(path);
  const std::int32_t sounds = sv::ReadSoundCount(path);
  (void)sv::ReadSoundOff(path);

  sv::TFileStream file = sv::TFileStream::OpenRead(path);
  for (std::int32_t i = 0; i < kEntriesPerInput; ++i) {
    // The first entries and the last picture: what the frame loop visits first.
    std::int32_t index = i < kEntriesPerInput - 1 ? i : images - 1;
    try {
      sv::MediaEntry entry = sv::ReadMediaEntry(file, index);
      std::string name = entry.FileName.Text();
      (void)sv::IsJpegName(name);
      (void)sv::ExtensionOf(name);
      std::string safe = sv::SafeMediaExtension(name);
      for (char c : safe)
        if (c == '/' || c == '\\' || c == ':') __builtin_trap();  // the temp file must stay in its folder
      std::vector<std::uint8_t> payload = sv::ReadPayload(file, entry);
      if (static_cast<std::int64_t>(payload.size()) != entry.PayloadSize) __builtin_trap();
    } catch (const sv::EStreamError&) {
    }
  }

  if (sounds != 0) {
    sv::SoundFilePath = sv::PrepareSoundFile(path);
    sv::ExtractSound(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sv::TFakeSystem* system = [] {
    auto* fake = new sv::TFakeSystem;  // lives as long as the process, installed once
    fake->FSystemDirectory = sv::fuzz::Scratch().Path();
    fake->FExecutablePath = "/fuzz/slidesaver.scr";
    return fake;
  }();
  (void)system;
  const std::string path = sv::fuzz::Scratch().Write("slidesaver.vyr", data, size);
  sv::SoundEntryIndex = 0;
  sv::SoundFilePath.clear();
  try {
    ReadEverything(path);
  } catch (const sv::EStreamError&) {
  } catch (const sv::ECustomVorblicAbnormal&) {
  }
  return 0;
}
