// photo_quality SOURCE CANDIDATE...: how close each downscaled CANDIDATE (JPEG
// or PNG) is to an exact Lanczos-3 linear-light downscale of SOURCE (JPEG) to
// the candidate's size. Prints one line per candidate: PSNR in dB and SSIM.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/FakeSystem.h"
#include "tools/slidepack/InputPicture.h"
#include "tools/slidepack/Prepare.h"
#include "tools/slidepack/ReferenceResize.h"

namespace {

sv::TRgbImage Load(const std::string& path) {
  std::vector<std::uint8_t> bytes = sv::ReadWholeFile(path);
  sv::TRgbPicture p =
      sv::SniffFormat(bytes) == sv::pfPng ? sv::DecodePngRgb(bytes, 0) : sv::DecodeJpegRgb(bytes, 1);
  return {p.Width, p.Height, std::move(p.Rgb)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: photo_quality SOURCE.jpg CANDIDATE...\n");
    return 2;
  }
  try {
    const sv::TRgbImage source = Load(argv[1]);
    for (int i = 2; i < argc; ++i) {
      const sv::TRgbImage candidate = Load(argv[i]);
      const sv::TRgbImage reference = sv::ReferenceResize(source, candidate.Width, candidate.Height);
      std::printf("%s %dx%d psnr %.2f ssim %.4f\n", argv[i], candidate.Width, candidate.Height,
                  sv::Psnr(candidate, reference), sv::Ssim(candidate, reference));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "photo_quality: %s\n", e.what());
    return 2;
  }
  return 0;
}
