// The decoder library's file input: the fuzzed bytes are an MP3 file that the
// library opens by name, measures, plays to its end into a PCM file, and plays
// again from its middle. A failed Open or Play must report a code, never crash
// or hang; the end flag must come for every playback that started.
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MpegLibraryClient.h"

namespace {

sv::fuzz::TMpegLibraryClient* Library() {
  static auto* library = new sv::fuzz::TMpegLibraryClient(SV_MPEGDLL_PATH);
  return library;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Library();  // loaded before the first input, so its coverage counts from the start
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sv::fuzz::TMpegLibraryClient& lib = *Library();
  const std::string path = sv::fuzz::Scratch().Write("vyrcurrf.mp3", data, size);
  const std::string wav = sv::fuzz::Scratch().File("out.wav");
  lib.Open(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (lib.LastError() != sv::kMpegOk) return 0;
  const std::int32_t length = lib.GetLength();
  if (length < 0) __builtin_trap();
  lib.GetFrequency();
  lib.GetBitrate();
  lib.GetLayer();
  lib.LastError();
  lib.PlayToEnd(0, wav.c_str());
  if (length > 1) lib.PlayToEnd(length / 2, wav.c_str());
  lib.GetCurrentPos();
  lib.Close();
  lib.LastError();
  return 0;
}
