// Data files built from the generated pictures of PictureFiles.h, plain settings
// for them, and the bound of a test's real-time waits. Native tests only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFilePack.h"
#include "tests/support/PictureFiles.h"

namespace sv::test {

// Every real-time wait of a test ends after this long at the latest.
inline constexpr std::int64_t kTestWaitMs = 20000;

// A data file in `path` with the given pictures, after `settings`.
inline void WriteDataFile(const std::string& path, const SaverSettings& settings,
                          const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& pictures) {
  TDataFilePack pack;
  pack.Settings = settings;
  for (const auto& [name, payload] : pictures) pack.Pictures.push_back({name, payload});
  pack.WriteTo(path);
}

// Settings with every effect off, directory order, "Original", interval 0.
inline SaverSettings PlainSettings() {
  SaverSettings s = DefaultSettings();
  s.EffectFlags.fill(0);
  s.IntervalSeconds = 0;
  s.SequenceMode = 1;
  s.ImageSizeMode = 1;
  s.BackgroundColor = 0;
  return s;
}

}  // namespace sv::test
