// JPEG pictures through libjpeg-turbo.
//
// libjpeg reports errors by calling error_exit, which must not return; here it
// longjmps back to RunDecode. Nothing between the setjmp and any longjmp owns a
// C++ object with a destructor: RunDecode keeps its state in a plain struct that
// its caller owns, and the only C++ calls it makes (the plan and row callbacks
// and the bitmap allocation) go through noexcept helpers that have returned
// before libjpeg runs again.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/Decoders.h"

namespace sv {

namespace {

// A JPEG whose scans alone would take minutes to decode (a progressive file of
// thousands of tiny scans) is refused instead.
constexpr int kMaxScans = 500;
// libjpeg's own working memory (coefficient buffers of progressive files).
constexpr long kMaxLibraryMemory = 512L * 1024 * 1024;
// Rows decoded at a time; libjpeg gives at most one row of blocks (16 rows of
// 4:2:0 at full size) per call anyway.
constexpr JDIMENSION kStripRows = 16;

struct TErrorManager {
  jpeg_error_mgr Base;  // first, so that a j_common_ptr's err is this struct
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

struct TProgress {
  jpeg_progress_mgr Base;
  TErrorManager* Errors;
};

// Everything RunDecode needs and leaves behind; plain data, owned by the caller.
struct TJob {
  const unsigned char* Data;
  unsigned long Size;
  const std::function<TJpegPlan(TSize)>* Plan;
  TBitmap32* Picture;
  TSize Full;
  // Where the rows go: the picture bitmap, or the plan's bitmap at (X, Y), or
  // (Target null) a strip that is handed to Rows.
  TBitmap32* Target;
  std::int32_t X, Y;
  bool Direct;
  const TJpegRows* Rows;
  TJpegPlan PlanMade;
  char Error[JMSG_LENGTH_MAX + 64];
};

void ErrorExit(j_common_ptr info) {
  TErrorManager* errors = reinterpret_cast<TErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->Message);
  std::longjmp(errors->Jump, 1);
}

// Warnings (a file cut short, say) leave a partly grey picture, as other
// readers show it; no message goes anywhere.
void OutputMessage(j_common_ptr) {}

void Progress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) {
    TErrorManager* errors = reinterpret_cast<TProgress*>(info->progress)->Errors;
    std::snprintf(errors->Message, sizeof errors->Message, "more than %d scans", kMaxScans);
    std::longjmp(errors->Jump, 1);
  }
}

bool CallPlan(TJob* job, TSize full) noexcept {
  try {
    job->PlanMade = (*job->Plan)(full);
    return true;
  } catch (...) {
    return false;
  }
}

bool CallRows(TJob* job, TSize size, JDIMENSION first, JSAMPARRAY strip, JDIMENSION count) noexcept {
  try {
    const std::uint32_t* rows[kStripRows];
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = reinterpret_cast<const std::uint32_t*>(strip[i]);
    (*job->Rows)(size, static_cast<std::int32_t>(first), std::span<const std::uint32_t* const>(rows, count));
    return true;
  } catch (...) {
    return false;
  }
}

// libjpeg-turbo leaves the X byte of BGRX output undefined; the engine's
// pixels carry 0 there. Done on rows just written, while they are in cache.
void ClearXBytes(std::uint32_t* row, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x) row[x] &= 0x00FFFFFFu;
}

// Where output row y goes; row i of the strip when the rows are handed on.
std::uint32_t* TargetRow(TJob* job, JSAMPARRAY strip, JDIMENSION y, JDIMENSION i) {
  if (!job->Target) return reinterpret_cast<std::uint32_t*>(strip[i]);
  return job->Target->Row(job->Y + static_cast<std::int32_t>(y + i)) + job->X;
}

bool Allocate(TJob* job, JDIMENSION width, JDIMENSION height) noexcept {
  try {
    // libjpeg writes every row.
    job->Picture->SetSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false);
    return true;
  } catch (...) {
    return false;
  }
}

void Fail(TJob* job, const char* what) {
  std::snprintf(job->Error, sizeof job->Error, "%s", what);
}

// CMYK (Adobe's inverted convention, as practically every CMYK JPEG stores it)
// to the bitmap's pixels.
void CmykRowToPixels(const JSAMPLE* cmyk, JDIMENSION width, std::uint32_t* out) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
    const unsigned k = cmyk[3];
    const unsigned r = cmyk[0] * k / 255, g = cmyk[1] * k / 255, b = cmyk[2] * k / 255;
    out[x] = (r << 16) | (g << 8) | b;
  }
}

// Returns false with job->Error set when the payload cannot be decoded.
bool RunDecode(TJob* job, jpeg_decompress_struct* info, TErrorManager* errors, TProgress* progress) {
  info->err = jpeg_std_error(&errors->Base);
  errors->Base.error_exit = ErrorExit;
  errors->Base.output_message = OutputMessage;
  errors->Message[0] = '\0';
  if (setjmp(errors->Jump)) {
    Fail(job, errors->Message[0] ? errors->Message : "undecodable JPEG data");
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kMaxLibraryMemory;
  progress->Base.progress_monitor = Progress;
  progress->Errors = errors;
  info->progress = &progress->Base;
  jpeg_mem_src(info, job->Data, job->Size);
  jpeg_read_header(info, TRUE);

  job->Full = {static_cast<std::int32_t>(info->image_width), static_cast<std::int32_t>(info->image_height)};
  const std::int64_t fullPixels = static_cast<std::int64_t>(info->image_width) * info->image_height;
  if (fullPixels <= 0 || fullPixels > kMaxJpegPixels) {
    Fail(job, fullPixels <= 0 ? "the picture has no pixels" : "the picture is larger than the engine allows");
    jpeg_destroy_decompress(info);
    return false;
  }

  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  if (!CallPlan(job, job->Full)) job->PlanMade = TJpegPlan{};
  const TJpegPlan& plan = job->PlanMade;
  info->scale_num = 1;
  info->scale_denom = plan.Denominator == 2 || plan.Denominator == 4 || plan.Denominator == 8
                          ? static_cast<unsigned>(plan.Denominator)
                          : 1u;
  jpeg_calc_output_dimensions(info);
  const std::int64_t ow = info->output_width, oh = info->output_height;
  // The limit is on the size decoded, whether or not a bitmap of it is made.
  if (!TBitmap32::SizeAllowed(ow, oh)) {
    Fail(job, "the picture is larger than the engine allows, even at the scale it is shown");
    jpeg_destroy_decompress(info);
    return false;
  }
  JSAMPARRAY strip = nullptr;
  if (plan.Into && ow == plan.W && oh == plan.H && plan.X >= 0 && plan.Y >= 0 &&
      plan.X + ow <= plan.Into->Width() && plan.Y + oh <= plan.Into->Height()) {
    job->Target = plan.Into;
    job->X = plan.X;
    job->Y = plan.Y;
    job->Direct = true;
  } else if (plan.Rows) {
    job->Target = nullptr;
    job->Rows = &plan.Rows;
    job->Direct = true;
    strip = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                       info->output_width * 4, kStripRows);
  } else if (Allocate(job, info->output_width, info->output_height)) {
    job->Target = job->Picture;
  } else {
    Fail(job, "no memory for the picture");
    jpeg_destroy_decompress(info);
    return false;
  }

  jpeg_start_decompress(info);
  const TSize size{static_cast<std::int32_t>(ow), static_cast<std::int32_t>(oh)};
  JSAMPARRAY cmykRow = nullptr;
  if (cmyk)
    cmykRow = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                         info->output_width * 4, 1);
  // Straight into the target's rows: B, G, R, X is the bitmap's own layout.
  // CMYK comes a row at a time through a row of its own.
  JSAMPROW rows[kStripRows];
  while (info->output_scanline < info->output_height) {
    const JDIMENSION y = info->output_scanline;
    JDIMENSION n = info->output_height - y;
    if (n > kStripRows) n = kStripRows;
    JDIMENSION got;
    if (cmyk) {
      got = jpeg_read_scanlines(info, cmykRow, 1);
      if (got == 1) CmykRowToPixels(cmykRow[0], info->output_width, TargetRow(job, strip, y, 0));
    } else {
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = reinterpret_cast<JSAMPROW>(TargetRow(job, strip, y, i));
      got = jpeg_read_scanlines(info, rows, n);
      for (JDIMENSION i = 0; i < got; ++i) ClearXBytes(TargetRow(job, strip, y, i), info->output_width);
    }
    if (got == 0) break;
    if (strip && !CallRows(job, size, y, strip, got)) {
      Fail(job, "the picture's rows could not be drawn");
      jpeg_destroy_decompress(info);
      return false;
    }
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

}  // namespace

TJpegResult DecodeJpeg(std::span<const std::uint8_t> data, const std::function<TJpegPlan(TSize)>& plan,
                       TBitmap32& picture) {
  if (data.empty()) throw EPictureRejected("Not a readable JPEG: the payload is empty.");
  if (data.size() > 0x7FFFFFFFu) throw EPictureRejected("Not a readable JPEG: the payload is too large.");
  TJob job{data.data(), static_cast<unsigned long>(data.size()),
           &plan,       &picture,
           {0, 0},      nullptr,
           0,           0,
           false,       nullptr,
           TJpegPlan{}, {}};
  jpeg_decompress_struct info;
  TErrorManager errors;
  TProgress progress;
  std::memset(&info, 0, sizeof info);
  std::memset(&errors, 0, sizeof errors);
  std::memset(&progress, 0, sizeof progress);
  if (!RunDecode(&job, &info, &errors, &progress)) {
    picture.SetSize(0, 0, false);  // empty, keeping its memory for the next picture
    throw EPictureRejected(std::string("Not a readable JPEG: ") + job.Error + ".");
  }
  if (job.Direct) picture.SetSize(0, 0, false);
  return {job.Full, job.Direct};
}

TSize DecodeJpeg(std::span<const std::uint8_t> data, const std::function<std::int32_t(TSize)>& scaleFor,
                 TBitmap32& picture) {
  return DecodeJpeg(
             data, [&scaleFor](TSize full) { return TJpegPlan{scaleFor(full)}; }, picture)
      .Full;
}

}  // namespace sv
