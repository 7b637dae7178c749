/*
 * Turns a slidepack command line into work: SlidepackCommand finds the first argument in
 * kCommands, runs that entry's function and turns a std::exception into a message and an error
 * exit code. The commands share ReadArguments, which applies options one after another as they
 * appear. create collects a plan, checks it, then prepares pictures on several threads while the
 * calling thread appends them in order to a partial file, renamed onto the output at the end. info
 * and extract read a data file back, and the remaining commands check their options before they
 * hand over to code that draws or builds.
 */
#include "tools/slidepack/Slidepack.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "engine/Bitmap32.h"
#include "tools/slidepack/ExifDate.h"
#include "tools/slidepack/Installer.h"
#include "tools/slidepack/PictureCheck.h"
#include "tools/slidepack/Prepare.h"
#include "tools/slidepack/Render.h"
#include "tools/slidepack/TestPictures.h"

namespace sv {

namespace {

// A wrong command line or input; the message is shown as it is.
class EToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SlidepackCommand prints this text unchanged. It repeats facts kept in code, such as the
// extensions in PictureFileName, the words of ParseSort and the effects in EffectUnused, so a
// change to one of those needs a change here.
const char kCreateHelp[] =
    R"(usage: slidepack create OUT.vyr [options] PICTURE|FOLDER... [--sound FILE]...

Writes a data file: the settings record, the counts, the directory and the
payloads of the pictures in the given order, then the sounds (the last sound
is the one the saver plays). OUT.vyr must end in .vyr; a data file there is
replaced only with --force, any other file never.

Pictures: JPEG (baseline, progressive, grey, CMYK), PNG, BMP, GIF (its first
frame), WebP (still, lossy or lossless) and TIFF (its first picture); the
Windows build reads JPEG and BMP only. A folder adds its pictures (files named
.jpg .jpeg .jpe .jfif .png .bmp .gif .webp .tif .tiff). Each picture is stored under its file name, a JPEG always
under a .jpg name; a JPEG or BMP that fits the box and is upright is stored as
it is, any other picture is turned upright by its camera orientation, scaled
down to fit the box, and stored as a JPEG. Every stored picture is decoded
once with the saver's own decoders; one that fails is refused.
  --fit WxH|none            the box pictures are scaled down to fit, keeping
                            their proportions (3840x2160); none keeps sizes
  --pad                     centre every picture on a canvas of exactly the
                            box in the background colour, so that it keeps its
                            proportions on every screen of the box's shape in
                            both size modes (photo savers: --fit 1920x1080 --pad)
  --quality N               of the JPEGs written, 1 to 100 (90); colour at
                            full resolution from 95 on
  --lossless                PNG, GIF, WebP, TIFF and BMP pictures that are converted
                            become BMP instead of JPEG (graphics, screenshots)
  --as-is                   store JPEG and BMP pictures byte for byte, not
                            turned, scaled or padded (other formats refused)
  --recursive               folders add the pictures of their subfolders too
  --sort name|date|exif-date|none
                            a folder's pictures by name with numbers in their
                            order (name), file time (date), camera time, else
                            file time (exif-date), or as listed (none)
  --jobs N                  pictures prepared at once (one per core); the
                            output is the same for every N

Settings (defaults are the settings dialog's start values):
  --interval SECONDS        IntervalSeconds, 0 or more (5)
  --size original|fit|N     ImageSizeMode: original = 1, fit = 0 (original)
  --order directory|random|N
                            SequenceMode: directory = 1, random = 0 (directory)
  --background #RRGGBB      BackgroundColor, stored as 0x00BBGGRR (#000000);
                            also behind transparent pixels
  --background-value N      BackgroundColor as a raw 32-bit value
  --sound-off               SoundOff 1 (the sound plays by default)
  --sound-off-value N       SoundOff as a raw value
  --CHECKBOX on|off|N       one effect flag by its check box name, for example
                            --WipeLeft off; the names are BlindHorizental
                            BlindVertical DissolveLarge DissolveSmall
                            LinesHorizental LinesVertical ZoomIn ZoomOut
                            SlideDown SlideUp SlideLeft SlideRight WipeDown
                            WipeUp WipeLeft WipeRight (all on); the saver never
                            shows BlindHorizental, BlindVertical, ZoomIn, ZoomOut
  --effects NAME,NAME,...   only these effects on, every other off, by check
                            box name or caption ("Bias Left Up"); "all" or
                            "none" for all or none
  --url TEXT                AuthorUrl, at most 250 characters
  --company TEXT            AuthorCompanyName, at most 250 characters
  --copyright TEXT          AuthorCopyright, at most 250 characters

Items:
  --sound FILE              a sound, after the pictures; may be repeated
  --name NAME               store the next picture or sound under NAME
                            (at most 83 characters) instead of its file name
  --reserved-pattern SEED   fill the bytes the saver does not interpret (and
                            the bytes after each text) with a pattern, not 0
  --force                   replace an existing data file
  --                        every later argument is a picture

On a terminal a progress line shows how far it is. Numbers are decimal or 0x
hexadecimal; --opt=VALUE works as --opt VALUE. Exit code 0 on success, 2 on
any error, which names the file and what is wrong; no output file is left
and an existing one is unchanged on error.
)";

const char kInfoHelp[] =
    R"(usage: slidepack info FILE.vyr

Prints the settings, the counts and the directory of a data file, or says what
is wrong with it. Exit code 0, or 2 when the file is missing or damaged.
)";

const char kExtractHelp[] =
    R"(usage: slidepack extract FILE.vyr DIR [--force]

Writes every picture and sound of a data file into DIR (created if missing),
each under its stored name made safe for a file name; a name that repeats gets
"~N" before its extension. Existing files are not replaced unless --force is
given. An entry whose payload cannot be read in full is reported and left out,
and every other entry is still written (exit code 2). Exit code 0, or 2 with
nothing written when the counts or the directory are damaged or a file exists.
)";

const char kPictureHelp[] =
    R"(usage: slidepack picture OUT.bmp|OUT.jpg --size WxH [options]

Writes a generated test picture.
  --kind gradient|checker|bars|noise|caption   the pattern (gradient)
  --text TEXT        the caption's text (default: the size, as WxH)
  --seed N           the noise pattern's seed (1)
  --quality Q        JPEG quality 1 to 100 (90)
  --gray             JPEG: one grey channel
  --progressive      JPEG: progressive instead of baseline
  --bpp 24|32|8      BMP: bits per pixel, 8 with a 3-3-2 palette (24)
  --top-down         BMP: rows stored from the top
Exit code 0, or 2 on any error.
)";

// Only A to Z are changed, whatever the locale, and other bytes pass through, so UTF-8 text keeps
// its length and stays intact. Two names that differ in the case of an accented letter therefore
// count as different.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The length is compared first, because the subtraction would wrap around for a text shorter than
// the suffix.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == Lower(suffix);
}

// Takes an optional sign and then decimal or 0x digits, and wants the whole text used up: "0x1F"
// gives 31, "-0x10" gives -16, "12abc" is refused. Both limits are included. `what` names the
// option or value at the start of the message.
std::int64_t ParseInteger(std::string_view text, std::int64_t low, std::int64_t high, std::string_view what) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are needed, so a bare "0x" stays decimal; parsing then stops at the x
  // and the text is refused.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so `end` has to be compared
  // with the end of the text, or "10px" would pass as 10.
  bool ok = !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
            value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  if (!ok || signedValue < low || signedValue > high)
    throw EToolError(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + std::string(text) + "\"");
  return signedValue;
}

std::int32_t ParseI32(std::string_view text, std::string_view what) {
  return static_cast<std::int32_t>(ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max(), what));
}

// "on", "off" or a raw number, for the flags.
std::int32_t ParseSwitch(std::string_view text, std::string_view what) {
  // The words give 1 and 0, and another number is kept as it is, so a file can hold flag values
  // that the dialog words cannot express.
  std::string lower = Lower(text);
  if (lower == "on") return 1;
  if (lower == "off") return 0;
  return ParseI32(text, what);
}

// #RRGGBB as the platform's colour value 0x00BBGGRR.
std::uint32_t ParseColour(std::string_view text) {
  std::string_view hex = text;
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  std::uint32_t rgb = 0;
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
  // Exactly six digits are wanted, so the short form #RGB is refused. The # itself may be left
  // out, which saves quoting it in a shell.
  if (hex.size() != 6 || error != std::errc() || end != hex.data() + hex.size())
    throw EToolError("a colour is written #RRGGBB, not \"" + std::string(text) + "\"");
  // Red and blue change places and green stays: #102030 becomes 0x00302010.
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// Only the blank character is cut, not tabs or line ends. A text of nothing but blanks gives an
// empty string.
std::string Trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// By its check box name or by its caption, case and outer blanks ignored.
int EffectIndex(std::string_view name, bool captions = false) {
  // Returns the index into kEffectFlagInfo and EffectFlags, or -1 when no name fits. With
  // `captions` the dialog's caption is accepted as well, which is how --effects can take "Bias
  // Left Up".
  std::string lower = Lower(Trimmed(name));
  for (std::size_t k = 0; k < kEffectFlagCount; ++k)
    if (Lower(kEffectFlagInfo[k].CheckBox) == lower ||
        (captions && Lower(Trimmed(kEffectFlagInfo[k].Caption)) == lower))
      return static_cast<int>(k);
  return -1;
}

// The four flags that no transition belongs to: the saver never reads them.
bool EffectUnused(std::size_t k) {
  return k == efBlindHorizental || k == efBlindVertical || k == efZoomIn || k == efZoomOut;
}

// The list for error messages. It leaves out the flags that SetEffects refuses, so each name it
// offers is one that --effects accepts.
std::string ShownEffects() {
  std::string names;
  for (std::size_t k = 0; k < kEffectFlagCount; ++k)
    if (!EffectUnused(k))
      names += (names.empty() ? "" : ", ") + std::string(kEffectFlagInfo[k].CheckBox) + " (\"" +
               Trimmed(kEffectFlagInfo[k].Caption) + "\")";
  return names;
}

// Both kinds of slash count as separators on every platform. A path that ends in a slash gives an
// empty name.
std::string BaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::vector<std::uint8_t> ReadInput(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  std::int64_t size = file.Size();
  // Checked before the buffer is allocated. Offsets in a data file are 32-bit, so a larger input
  // could not be stored anyway.
  if (size > std::numeric_limits<std::int32_t>::max())
    throw EToolError("\"" + path + "\" is " + std::to_string(size) +
                     " bytes long, too large for a data file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

// One option of a command: its name, whether a value follows it, and what it
// does with the value: parse it, check it, store it, throwing EToolError with
// the message to show when the value is wrong.
struct TOption {
  std::string_view Name;
  bool TakesValue = false;
  // Runs while the arguments are still being read, so an option sees the effect of those before it
  // and not of those after it. Checks that need several options belong after ReadArguments.
  std::function<void(const std::string& value)> Apply;
  std::string_view NoValueHint = {};  // said when a flag is given "=VALUE"
  bool AnyCase = false;               // the name matches in any case
};

// The name is kept as a view, not as a copy, so its characters must outlive the option. Literals
// do; names built at run time need storage of their own, as checkBoxOptions gives them.
TOption ValueOption(std::string_view name, std::function<void(const std::string&)> apply) {
  return {name, true, std::move(apply)};
}

// Wraps a function without arguments so that flags and value options can share one type.
// ReadArguments hands it an empty string, which is dropped here.
TOption Flag(std::string_view name, std::function<void()> apply, std::string_view noValueHint = {}) {
  return {name, false, [apply = std::move(apply)](const std::string&) { apply(); }, noValueHint};
}

// The first match wins. The pointer leads into `options` and holds only as long as that vector is
// not changed.
const TOption* FindOption(const std::vector<TOption>& options, std::string_view name) {
  for (const TOption& option : options)
    if (option.Name == name || (option.AnyCase && Lower(option.Name) == Lower(name))) return &option;
  return nullptr;
}

// Reads args[1...] of `command` against its options: "--opt VALUE" and
// "--opt=VALUE" alike, a value taken as it is even when it starts with "--";
// "--" ends the options. Every other argument goes to `positional` in its
// order, so that an option can act on the arguments after it. Options given
// twice act twice: the later value is the one that stays.
void ReadArguments(const std::vector<std::string>& args, std::string_view command,
                   const std::vector<TOption>& options,
                   const std::function<void(const std::string&)>& positional) {
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded) {
      positional(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only arguments that start with "--" are split at '='. For "--fit=800x600" the name is
    // "--fit" and the value "800x600"; "-o=x" stays in one piece, matches no option and becomes a
    // positional argument.
    const bool longOption = arg.size() > 2 && arg.rfind("--", 0) == 0;
    const std::size_t eq = longOption ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    const TOption* option = FindOption(options, name);
    // An unknown word with two dashes is an error, but one with a single dash is taken as a
    // positional argument, so a file named "-x.jpg" needs no "--" before it.
    if (!option) {
      if (longOption)
        throw EToolError("unknown option " + name + "; see slidepack " + std::string(command) + " --help");
      positional(arg);
      continue;
    }
    std::optional<std::string> value;
    // "--url=" gives an empty value, which differs from no value at all: the next argument is then
    // not consumed.
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    if (!option->TakesValue) {
      if (value)
        throw EToolError(name + " takes no value" +
                         (option->NoValueHint.empty() ? "" : "; " + std::string(option->NoValueHint)));
      option->Apply({});
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) throw EToolError(name + " needs a value");
      // Steps over the value, so that the loop does not read it again as an option or a picture.
      value = args[++i];
    }
    option->Apply(*value);
  }
}

// A size written WxH (x in either case), each side from `low` to `high`.
TSize ParseSize(std::string_view text, std::int64_t low, std::int64_t high, const std::string& formatError,
                std::string_view widthWhat, std::string_view heightWhat) {
  // The first x separates the sides, so a width cannot be written in hexadecimal: "0x10" is 0 by
  // 10. The height may be, since "10x0x20" leaves "0x20" after the cut, which is 32.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) throw EToolError(formatError);
  return {static_cast<std::int32_t>(ParseInteger(text.substr(0, x), low, high, widthWhat)),
          static_cast<std::int32_t>(ParseInteger(text.substr(x + 1), low, high, heightWhat))};
}

// Looks at each argument after the command's name before the real parsing begins, so help is shown
// even when the rest of the command line is wrong. `args` must hold at least the command's name.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin() + 1, args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// The low 8 bits of a sum, the same for the same seed, range and position. For seed 1 and range 0
// the bytes start 132, 161, 190. `range` gives each filled area its own starting point, so that
// neighbouring areas can be told apart.
std::uint8_t PatternByte(std::uint32_t seed, int range, std::size_t k) {
  return static_cast<std::uint8_t>(seed * 131u + static_cast<std::uint32_t>(range) * 71u +
                                   static_cast<std::uint32_t>(k) * 29u + 1u);
}

template <std::size_t Max>
void FillTextTail(TShortString<Max>& field, std::uint32_t seed, int range) {
  // Byte 0 holds the text's length, so a text of 5 characters takes bytes 1 to 5 and the filling
  // starts at byte 6. The text itself is not touched.
  for (std::size_t k = 1u + field.Bytes[0]; k < field.Bytes.size(); ++k)
    field.Bytes[k] = PatternByte(seed, range, k);
}

std::string Counted(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// ---- create ----

bool IsDataFile(const std::string& path);

// Applies within one folder given on the command line. Pictures named one by one, and the folders
// among themselves, stay in the order they were given.
enum TSortKey { skName, skDate, skExifDate, skNone };

// Names compared as people read them: case ignored, and a run of digits by its
// number, so that "img9" comes before "IMG10".
bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])),
               db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Leading zeros are dropped, down to a single digit, so "007" and "7" are the same number
      // here.
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      // Without leading zeros a longer run is the larger number, and runs of equal length compare
      // as text. No run is converted to an integer, so its length cannot overflow anything.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    const char ca = Lower(a.substr(i, 1))[0], cb = Lower(b.substr(j, 1))[0];
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One name has run out here, or both have. The one with less left comes first, so "img" goes
  // before "img1".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // names that differ only in case: a fixed order all the same
}

// The names a folder's pictures have; anything else in a folder (notes,
// thumbnails caches, sidecar files) is passed over.
bool PictureFileName(std::string_view name) {
  // Names that start with a dot are passed over even with a picture's extension, such as
  // "._photo.jpg".
  if (!name.empty() && name[0] == '.') return false;
  static const char* const kExtensions[] = {".jpg", ".jpeg", ".jpe",  ".jfif", ".png",
                                            ".bmp", ".gif",  ".webp", ".tif",  ".tiff"};
  for (const char* ext : kExtensions)
    if (EndsWithNoCase(name, ext)) return true;
  return false;
}

std::string ExifDateOf(const std::string& path) {
  // The Exif block sits at the start of the file; its first 256 KB hold it.
  TFileStream file = TFileStream::OpenRead(path);
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::int64_t>(file.Size(), 256 * 1024)));
  // Read reports how many bytes it delivered. The buffer is cut to that, so JpegExifDate does not
  // see the zeros of an unread end.
  head.resize(file.Read(head.data(), head.size()));
  return JpegExifDate(head);
}

// Adds the pictures of `folder` (and of its subfolders with `recursive`) in
// the order `sort` asks for; paths sort by their part below `folder`.
void AddFolder(const std::string& folder, bool recursive, TSortKey sort,
               std::vector<std::pair<std::string, std::string>>& inputs) {
  // Relative is the path below the folder given and serves for sorting; Name is the bare file name
  // and is what the picture is stored under. Date is filled in only for the camera date order.
  struct TFound {
    std::string Path, Relative, Name, Date;
    std::int64_t Modified;
  };
  std::vector<TFound> found;
  // Kept in a std::function because the walk calls itself, which a lambda held by `auto` cannot do
  // by its own name.
  std::function<void(const std::string&, const std::string&, int)> walk =
      [&](const std::string& dir, const std::string& relative, int depth) {
        std::vector<TDirectoryEntry> entries;
        if (!ListDirectory(dir, entries)) throw EToolError("cannot read the folder \"" + dir + "\"");
        for (const TDirectoryEntry& entry : entries) {
          const std::string path = dir + "/" + entry.Name;
          const std::string rel = relative.empty() ? entry.Name : relative + "/" + entry.Name;
          if (entry.Directory) {
            // A bound against links that lead back up the tree.
            if (recursive && depth < 32) walk(path, rel, depth + 1);
          } else if (PictureFileName(entry.Name)) {
            found.push_back({path, rel, entry.Name, {}, entry.Modified});
          }
        }
      };
  // Slashes at the end are cut so that joining does not double them. A single "/" is left alone,
  // since it is the root folder.
  std::string root = folder;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  walk(root, "", 0);
  auto byName = [](const TFound& a, const TFound& b) { return NaturalLess(a.Relative, b.Relative); };
  if (sort == skName) std::sort(found.begin(), found.end(), byName);
  if (sort == skDate)
    std::sort(found.begin(), found.end(), [&](const TFound& a, const TFound& b) {
      // std::sort does not keep the order of equal elements, so files with the same time are put
      // in name order to make the result the same each time.
      return a.Modified != b.Modified ? a.Modified < b.Modified : byName(a, b);
    });
  if (sort == skExifDate) {
    // Pictures without a camera date go by their file's time, after those
    // with one of the same second.
    for (TFound& f : found) {
      f.Date = ExifDateOf(f.Path);
      if (f.Date.empty()) {
        std::time_t t = static_cast<std::time_t>(f.Modified);
        char text[32] = {};
        // Written in the layout of Exif dates, so that comparing the texts compares the times. The
        // '~' makes the text longer than a camera date of the same second and so puts it behind.
        // If gmtime fails the text stays empty, and the picture sorts to the front.
        if (std::tm* utc = std::gmtime(&t)) std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S~", utc);
        f.Date = text;
      }
    }
    std::sort(found.begin(), found.end(), [&](const TFound& a, const TFound& b) {
      return a.Date != b.Date ? a.Date < b.Date : byName(a, b);
    });
  }
  // Appended behind what `inputs` already holds, as the path to read and the name to store. Files
  // from different subfolders may end up with the same stored name.
  for (TFound& f : found) inputs.emplace_back(f.Path, f.Name);
}

// Prepares the pictures on `jobs` threads and hands each to `write` on the
// calling thread in their order. At most a few pictures per thread are held
// at once; the first picture (in order) that fails stops everything, and its
// error is thrown here.
void PrepareInOrder(const std::vector<std::pair<std::string, std::string>>& inputs,
                    const TPrepareOptions& options, int jobs, std::ostream* progress,
                    const std::function<void(TPrepared&)>& write) {
  const std::size_t n = inputs.size();
  // With 4 jobs the window is 8: pictures 0 to 7 may start at once, and picture 8 only after
  // picture 0 has been written. Without this limit fast workers would pile up finished payloads
  // while the writer waits for one slow picture.
  const std::size_t window = static_cast<std::size_t>(jobs) * 2;
  // Decoded pictures of all threads together; one larger picture alone may
  // exceed it, and then runs by itself.
  TMemoryBudget budget(std::int64_t{1536} * 1024 * 1024);
  // One slot per picture, sized before the threads start, so the vectors do not move later. A
  // worker fills either `done` or `failed` for its index, and both are touched only under `lock`.
  std::vector<std::optional<TPrepared>> done(n);
  std::vector<std::exception_ptr> failed(n);
  std::mutex lock;
  std::condition_variable changed;
  // `next` is the first picture nobody has taken yet, `consumed` the number already written. Like
  // `stop`, they are shared by all threads and guarded by `lock`.
  std::size_t next = 0, consumed = 0;
  bool stop = false;

  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> guard(lock);
        // A worker sleeps while the window is full. It has to wake for `stop` and for the end of
        // the list too, or finish would wait for it forever.
        changed.wait(guard, [&] { return stop || next >= n || next < consumed + window; });
        if (stop || next >= n) return;
        i = next++;
      }
      std::optional<TPrepared> result;
      std::exception_ptr error;
      // An exception that left a thread's function would end the whole program. It is kept as a
      // pointer, so that the calling thread can throw it when this picture's turn comes.
      try {
        result = PreparePicture(inputs[i].first, inputs[i].second, options, &budget);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        done[i] = std::move(result);
        failed[i] = error;
      }
      // The writer and the workers wait on the same condition variable for different things, so
      // notify_one could wake a thread that has nothing to do.
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  // No more threads than pictures: 16 jobs for 3 pictures start 3 threads.
  for (int k = 0; k < std::min<int>(jobs, static_cast<int>(n)); ++k) threads.emplace_back(work);
  // Must run on both ways out of the loop below, because destroying a thread that was not joined
  // ends the program. A worker in the middle of a picture finishes that picture before it sees
  // `stop`.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
  };

  const auto started = std::chrono::steady_clock::now();
  std::int64_t bytesIn = 0, bytesOut = 0;
  try {
    for (std::size_t i = 0; i < n; ++i) {
      TPrepared picture;
      {
        std::unique_lock<std::mutex> guard(lock);
        // Waits for picture i even when later ones are ready, which keeps the output the same for
        // any number of jobs. An error in picture 7 is likewise not raised until 0 to 6 have been
        // written.
        changed.wait(guard, [&] { return done[i].has_value() || failed[i]; });
        // The guard unlocks as the exception leaves this block, so finish can take the lock again
        // in the handler below.
        if (failed[i]) std::rethrow_exception(failed[i]);
        picture = std::move(*done[i]);
        done[i].reset();
      }
      write(picture);
      {
        std::lock_guard<std::mutex> guard(lock);
        // Moved on only after the write, since a picture counts against the window until its
        // payload has been handed over.
        consumed = i + 1;
      }
      changed.notify_all();
      bytesIn += picture.InputBytes;
      bytesOut += static_cast<std::int64_t>(picture.Payload.size());
      if (progress) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Assumes that the remaining pictures take as long as the average so far: 10 of 40 done in
        // 30 seconds gives 30 / 10 * 30 = 90 seconds, shown as 1:30.
        const auto left =
            static_cast<long long>(elapsed / static_cast<double>(i + 1) * static_cast<double>(n - i - 1));
        char line[160];
        std::snprintf(line, sizeof line, "\rpicture %zu of %zu, %.1f MB in, %.1f MB out, %lld:%02lld left   ",
                      i + 1, n, static_cast<double>(bytesIn) / 1e6, static_cast<double>(bytesOut) / 1e6,
                      left / 60, left % 60);
        *progress << line << std::flush;
      }
    }
  } catch (...) {
    // Ends the progress line, which has no line break of its own, so that the error message starts
    // on a fresh line.
    if (progress) *progress << "\n";
    finish();
    throw;
  }
  // Overwrites the progress line with blanks and returns to its start, so the summary is not mixed
  // with leftovers.
  if (progress) *progress << "\r" << std::string(72, ' ') << "\r" << std::flush;
  finish();
}

// A megabyte is 1,000,000 bytes here, so 2,500,000 bytes shows as "2.5 MB".
std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

struct TCreateSummary {
  std::size_t Kept = 0, Converted = 0, Scaled = 0;
  std::int64_t In = 0, Pictures = 0, Total = 0;
  std::string LargestName;
  // Starts below zero so that the first picture is taken even if its payload were empty. A later
  // picture of equal size does not replace it.
  std::int64_t LargestBytes = -1;
  TSize LargestSize{0, 0};

  // Called once per written picture. Total is not counted here, because it also covers the head
  // and the sounds; WriteDataFile sets it at the end.
  void Add(const TPrepared& p) {
    (p.How == phKept ? Kept : p.How == phScaled ? Scaled : Converted) += 1;
    In += p.InputBytes;
    const auto bytes = static_cast<std::int64_t>(p.Payload.size());
    Pictures += bytes;
    if (bytes > LargestBytes) {
      LargestBytes = bytes;
      LargestName = p.StoredName;
      LargestSize = p.Size;
    }
  }
  std::string Text() const {
    return "  pictures: " + std::to_string(Scaled) + " scaled down, " + std::to_string(Converted) +
           " converted, " + std::to_string(Kept) + " kept as they were; " + Megabytes(Pictures) +
           " stored from " + Megabytes(In) + "\n  largest picture: \"" + LargestName + "\", " +
           std::to_string(LargestSize.Width) + "x" + std::to_string(LargestSize.Height) + ", " +
           Megabytes(LargestBytes) + "; the data file is " + Megabytes(Total);
  }
};

// The output's name and what is there already: a data file is replaced only
// with --force, anything else never.
void CheckOutput(const std::string& output, bool force) {
  // The output is the first positional argument, so a forgotten output name puts a picture in its
  // place. The extension check catches that before anything is written.
  if (!EndsWithNoCase(output, ".vyr"))
    throw EToolError("the data file's name must end in .vyr, not \"" + output +
                     "\" (the first argument names the file to write)");
  if (DirectoryExists(output)) throw EToolError("\"" + output + "\" is a folder");
  if (!FileExists(output)) return;
  // IsDataFile reads the settings, the directory and the extent of the payloads, so a damaged data
  // file counts as something else and is not replaced, not even with --force.
  if (!IsDataFile(output))
    throw EToolError("\"" + output + "\" exists and is not a data file; it is never replaced");
  if (!force) throw EToolError("\"" + output + "\" exists already; give --force to replace it");
}

// A file to store and the name it is stored under.
struct TNamedPath {
  std::string Path, Stored;
};

// What create is asked for, as its command line says it.
struct TCreatePlan {
  // Its item lists stay empty until WriteDataFile adds a picture or sound right after its payload,
  // so that names and payload sizes keep the same order.
  TDataFilePack Pack;  // the settings; the items are added as they are written
  std::string Output;
  std::vector<TNamedPath> Pictures, Sounds;  // a picture may be a folder
  // Set by --name and used up by the next picture or sound. If it is still set when the arguments
  // end, CheckCreatePlan refuses the command line.
  std::optional<std::string> NextName;       // --name waiting for its picture or sound
  std::optional<std::uint32_t> Pattern;
  std::string Url, Company, Copyright;
  bool Force = false;
  bool Recursive = false;
  TSortKey Sort = skName;
  // hardware_concurrency may return 0 when it cannot tell, so at least 1 is taken. The cap of 64
  // holds for this default; --jobs accepts up to 256.
  int Jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  TPrepareOptions Prepare;
};

// "original", "fit" or a raw number; a word other than those two is refused
// by its own message rather than as a bad number.
std::int32_t ParseWordOrNumber(const std::string& value, std::string_view one, std::int32_t oneValue,
                               std::string_view other, std::int32_t otherValue, std::string_view option) {
  // The value is lowered before the comparison, so the words passed in must be lower case
  // themselves. "Fit" for --size gives 0, and "7" is kept as the raw number 7.
  std::string v = Lower(value);
  if (v == one) return oneValue;
  if (v == other) return otherValue;
  if (v.empty() || (!std::isdigit(static_cast<unsigned char>(v[0])) && v[0] != '-' && v[0] != '+'))
    throw EToolError(std::string(option) + " is " + std::string(one) + ", " + std::string(other) +
                     " or a raw number, not \"" + v + "\"");
  return ParseI32(v, option);
}

void SetEffects(SaverSettings& s, const std::string& list) {
  std::string lower = Lower(list);
  // Each flag is overwritten, so the place on the command line matters: "--effects WipeLeft
  // --WipeUp on" leaves two effects on, the reverse order only WipeLeft.
  s.EffectFlags.fill(lower == "all" ? 1 : 0);
  if (lower == "all" || lower == "none") return;
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    int k = EffectIndex(item, true);
    if (k < 0) throw EToolError("there is no effect \"" + item + "\"; the effects are " + ShownEffects());
    // Naming one of these flags is an error in a list, while its own option, such as --ZoomIn on,
    // stores the flag and prints a warning.
    if (EffectUnused(static_cast<std::size_t>(k)))
      throw EToolError("the saver never shows the " + std::string(kEffectFlagInfo[k].CheckBox) +
                       " effect; the effects are " + ShownEffects());
    s.EffectFlags[static_cast<std::size_t>(k)] = 1;
  }
}

std::optional<TSize> ParseFit(const std::string& value) {
  std::string v = Lower(value);
  // No value means that pictures keep their size. CheckCreatePlan then refuses --pad, which has no
  // box to fill.
  if (v == "none") return std::nullopt;
  return ParseSize(v, 16, 16384, "--fit is WxH (for example 1920x1080) or none, not \"" + v + "\"",
                   "the --fit width", "the --fit height");
}

TSortKey ParseSort(const std::string& value) {
  std::string v = Lower(value);
  if (v == "name") return skName;
  if (v == "date") return skDate;
  if (v == "exif-date") return skExifDate;
  if (v == "none") return skNone;
  throw EToolError("--sort is name, date, exif-date or none, not \"" + v + "\"");
}

TCreatePlan ReadCreateArguments(const std::vector<std::string>& args, std::ostream& err) {
  TCreatePlan plan;
  SaverSettings& s = plan.Pack.Settings;
  TPrepareOptions& prepare = plan.Prepare;
  // Takes the waiting --name, if there is one, and clears it, so that it applies to one item.
  // Otherwise the item is stored under the last part of its path.
  auto add = [&plan](std::vector<TNamedPath>& list, const std::string& path) {
    list.push_back({path, plan.NextName ? *plan.NextName : BaseName(path)});
    plan.NextName.reset();
  };
  auto u32 = [](const std::string& v, std::string_view what) {
    return static_cast<std::uint32_t>(ParseInteger(v, 0, std::numeric_limits<std::uint32_t>::max(), what));
  };
  std::vector<TOption> options = {
      // The saver sleeps IntervalSeconds x 1000 milliseconds, a 32-bit count.
      ValueOption("--interval",
                  [&](const std::string& v) {
                    // The limit is 2147483647 / 1000 = 2147483 seconds, the largest count whose
                    // milliseconds still fit a signed 32-bit number.
                    s.IntervalSeconds = static_cast<std::int32_t>(
                        ParseInteger(v, 0, std::numeric_limits<std::int32_t>::max() / 1000, "--interval"));
                  }),
      ValueOption("--size",
                  [&](const std::string& v) {
                    s.ImageSizeMode = ParseWordOrNumber(v, "original", 1, "fit", 0, "--size");
                  }),
      ValueOption("--order",
                  [&](const std::string& v) {
                    s.SequenceMode = ParseWordOrNumber(v, "directory", 1, "random", 0, "--order");
                  }),
      ValueOption("--background", [&](const std::string& v) { s.BackgroundColor = ParseColour(v); }),
      ValueOption("--background-value",
                  [&](const std::string& v) {
                    // Signed and unsigned spellings of the same 32 bits are both accepted: -1 and
                    // 4294967295 each store 0xFFFFFFFF.
                    s.BackgroundColor = static_cast<std::uint32_t>(
                        ParseInteger(v, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::uint32_t>::max(), "--background-value"));
                  }),
      Flag(
          "--sound-off", [&] { s.SoundOff = 1; }, "use --sound-off-value N"),
      ValueOption("--sound-off-value",
                  [&](const std::string& v) { s.SoundOff = ParseI32(v, "--sound-off-value"); }),
      ValueOption("--effects", [&](const std::string& v) { SetEffects(s, v); }),
      ValueOption("--url", [&](const std::string& v) { plan.Url = v; }),
      ValueOption("--company", [&](const std::string& v) { plan.Company = v; }),
      ValueOption("--copyright", [&](const std::string& v) { plan.Copyright = v; }),
      ValueOption("--sound", [&](const std::string& v) { add(plan.Sounds, v); }),
      ValueOption("--name", [&](const std::string& v) { plan.NextName = v; }),
      Flag("--force", [&] { plan.Force = true; }),
      ValueOption("--fit", [&](const std::string& v) { prepare.Fit = ParseFit(v); }),
      ValueOption("--quality",
                  [&](const std::string& v) {
                    prepare.Quality = static_cast<int>(ParseInteger(v, 1, 100, "--quality"));
                  }),
      Flag("--pad", [&] { prepare.Pad = true; }),
      Flag("--lossless", [&] { prepare.Lossless = true; }),
      Flag("--as-is", [&] { prepare.AsIs = true; }),
      Flag("--recursive", [&] { plan.Recursive = true; }),
      ValueOption("--sort", [&](const std::string& v) { plan.Sort = ParseSort(v); }),
      ValueOption(
          "--jobs",
          [&](const std::string& v) { plan.Jobs = static_cast<int>(ParseInteger(v, 1, 256, "--jobs")); }),
      ValueOption("--reserved-pattern",
                  [&](const std::string& v) { plan.Pattern = u32(v, "--reserved-pattern"); }),
  };
  // One option per check box, named after it in any case: --WipeLeft off.
  std::vector<std::string> checkBoxOptions;
  // All names are built before the first option refers to one. The options hold views into these
  // strings, and a vector that grows afterwards would move the strings and leave the views
  // dangling.
  for (std::size_t k = 0; k < kEffectFlagCount; ++k)
    checkBoxOptions.push_back("--" + std::string(kEffectFlagInfo[k].CheckBox));
  for (std::size_t k = 0; k < kEffectFlagCount; ++k) {
    // `k` is captured by value because it changes with the loop. The strings are captured by
    // reference, which holds because the options are used and dropped before this function
    // returns.
    TOption option = ValueOption(checkBoxOptions[k], [&s, &err, &checkBoxOptions, k](const std::string& v) {
      s.EffectFlags[k] = ParseSwitch(v, checkBoxOptions[k]);
      // Warns only for the value 1, the one that means on. Switching such a flag off, or giving
      // another raw number, stays silent.
      if (EffectUnused(k) && s.EffectFlags[k] == 1)
        err << "slidepack create: warning: the saver never shows the " << kEffectFlagInfo[k].CheckBox
            << " effect; its flag is stored but changes nothing\n";
    });
    option.AnyCase = true;
    options.push_back(std::move(option));
  }
  // The first argument that belongs to no option is the output and the later ones are pictures or
  // folders. Options may stand anywhere between them.
  ReadArguments(args, "create", options, [&](const std::string& arg) {
    if (plan.Output.empty())
      plan.Output = arg;
    else
      add(plan.Pictures, arg);
  });
  return plan;
}

// What the command line alone can tell: the output, a --name left over, the
// options that contradict each other, the author texts' lengths.
void CheckCreatePlan(TCreatePlan& plan) {
  // Runs after all arguments have been read, so that the order of options does not matter to these
  // checks and copies. ReadCreateArguments must have filled the plan first.
  if (plan.Output.empty()) throw EToolError("no output file given; see slidepack create --help");
  if (plan.NextName)
    throw EToolError("--name \"" + *plan.NextName + "\" is not followed by a picture or --sound");
  CheckOutput(plan.Output, plan.Force);
  if (plan.Prepare.Pad && !plan.Prepare.Fit)
    throw EToolError("--pad needs a box to pad to; give --fit WxH, not --fit none");
  SaverSettings& s = plan.Pack.Settings;
  // The texts wait in the plan until here, and SetCheckedText puts them into the settings record
  // under the name used in a complaint about them.
  SetCheckedText(s.AuthorUrl, plan.Url, "the --url text");
  SetCheckedText(s.AuthorCompanyName, plan.Company, "the --company text");
  SetCheckedText(s.AuthorCopyright, plan.Copyright, "the --copyright text");
  // Preparation needs two of the settings. They are copied now because --size and --background may
  // come after --fit or --pad on the command line.
  plan.Prepare.ImageSizeMode = s.ImageSizeMode;
  // The raw --background-value can set the top byte, which is no part of the colour 0x00BBGGRR.
  // The settings record keeps it, and the colour used for preparing drops it.
  plan.Prepare.Background = s.BackgroundColor & 0x00FFFFFFu;
}

// The pictures given, each folder replaced by the pictures in it.
std::vector<std::pair<std::string, std::string>> ListPictures(const TCreatePlan& plan) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const TNamedPath& picture : plan.Pictures) {
    // A path that is no folder is taken as a picture without a look at the file. If it is missing,
    // the error comes when it is prepared.
    if (!DirectoryExists(picture.Path)) {
      inputs.emplace_back(picture.Path, picture.Stored);
      continue;
    }
    // `add` stores the path's last part when no --name was given, so a difference means that a
    // name was meant for the folder.
    if (picture.Stored != BaseName(picture.Path))
      throw EToolError("--name names one picture, not the folder \"" + picture.Path + "\"");
    std::size_t before = inputs.size();
    AddFolder(picture.Path, plan.Recursive, plan.Sort, inputs);
    // A folder that adds nothing is an error of its own, even when other pictures were given, so a
    // mistyped or unexpectedly flat folder does not go unnoticed.
    if (inputs.size() == before) throw EToolError("the folder \"" + picture.Path + "\" holds no pictures");
  }
  if (inputs.empty()) throw EToolError("no pictures given: a data file needs at least one");
  return inputs;
}

// Counts bytes, not letters, so a UTF-8 name with accents reaches the limit sooner.
void CheckStoredName(const std::string& stored) {
  if (stored.size() > kFileNameMax)
    throw EToolError("the stored name \"" + stored + "\" is " + std::to_string(stored.size()) +
                     " characters long; at most " + std::to_string(kFileNameMax) + " fit");
}

// The bytes the saver does not interpret, filled from `seed` instead of 0 so
// that a test can show the saver ignores them.
void FillReservedPattern(TDataFilePack& pack, std::uint32_t seed) {
  // Needs the complete item lists and must run before the head is built, because it changes only
  // the records in memory. The first number passed with the seed is the area: 0 and 1 for the
  // reserved blocks, 2 to 4 for the texts, 5 for the counts.
  SaverSettings& s = pack.Settings;
  for (std::size_t k = 0; k < s.Reserved0.size(); ++k) s.Reserved0[k] = PatternByte(seed, 0, k);
  for (std::size_t k = 0; k < s.Reserved1093.size(); ++k) s.Reserved1093[k] = PatternByte(seed, 1, k);
  FillTextTail(s.AuthorUrl, seed, 2);
  FillTextTail(s.AuthorCompanyName, seed, 3);
  FillTextTail(s.AuthorCopyright, seed, 4);
  // Four pattern bytes put together with the lowest first.
  pack.CountsReserved =
      static_cast<std::int32_t>(PatternByte(seed, 5, 0) | PatternByte(seed, 5, 1) << 8 |
                                PatternByte(seed, 5, 2) << 16 | PatternByte(seed, 5, 3) << 24);
  // Each item uses two areas, one for its reserved field and one for the bytes after its name: 6
  // and 7 for the first, 8 and 9 for the second, and on through the sounds.
  int range = 6;
  for (auto* items : {&pack.Pictures, &pack.Sounds})
    for (TPackItem& item : *items) {
      item.Reserved = static_cast<std::uint32_t>(PatternByte(seed, range, 0)) | PatternByte(seed, range, 1)
                                                                                    << 8;
      // Relies on CheckStoredName having passed for this name. A longer one would make the
      // subtraction wrap around to a huge size.
      item.NameTail.resize(kFileNameMax - item.FileName.size());
      for (std::size_t k = 0; k < item.NameTail.size(); ++k)
        item.NameTail[k] = PatternByte(seed, range + 1, k);
      range += 2;
    }
}

// A name beside the output that nothing has yet.
std::string UnusedPartialName(const std::string& output) {
  // For "a.vyr" it tries "a.vyr.partial", then "a.vyr.partial1", "a.vyr.partial2" and so on. Being
  // in the same folder as the output, the finished file can be renamed instead of copied.
  std::string temporary;
  for (int k = 0; temporary.empty() || FileExists(temporary) || DirectoryExists(temporary); ++k)
    temporary = output + ".partial" + (k ? std::to_string(k) : std::string());
  return temporary;
}

// Writes the data file to `temporary`: room for the head first, then the
// payloads as the pictures are prepared, then the sounds, then the head
// itself. The items written are added to plan.Pack.
TCreateSummary WriteDataFile(TCreatePlan& plan,
                             const std::vector<std::pair<std::string, std::string>>& pictures,
                             const std::string& temporary, std::ostream& err) {
  TDataFilePack& pack = plan.Pack;
  TCreateSummary summary;
  const std::int64_t itemCount = static_cast<std::int64_t>(pictures.size() + plan.Sounds.size());
  TFileStream file = TFileStream::Create(temporary);
  // EntryOffset of the item count is the place just behind the last directory entry, so this many
  // bytes are the head. The count must be final here: payloads follow directly, and the head
  // written later has to fit this space.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(EntryOffset(itemCount)), 0);
  file.Write(zeros.data(), zeros.size());
  std::vector<std::int64_t> sizes;
  std::int64_t written = static_cast<std::int64_t>(zeros.size());
  auto append = [&](const std::vector<std::uint8_t>& payload) {
    const auto size = static_cast<std::int64_t>(payload.size());
    written += size;
    // Checked before the payload is written, and `written` includes the head, so the whole file
    // stays within 2147483647 bytes.
    if (written > std::numeric_limits<std::int32_t>::max())
      throw EToolError("the data file would be more than " +
                       std::to_string(std::numeric_limits<std::int32_t>::max()) +
                       " bytes long, more than its 32-bit offsets can address");
    sizes.push_back(size);
    file.Write(payload.data(), payload.size());
  };
  // Progress is shown only when the messages go to the real error stream and that is a terminal. A
  // caller that passes a string stream gets no carriage returns in it.
  const bool progress = &err == &std::cerr && ErrorOutputIsTerminal();
  PrepareInOrder(pictures, plan.Prepare, plan.Jobs, progress ? &err : nullptr, [&](TPrepared& picture) {
    // Create has checked the names as they were given, but preparing may change one, for example
    // to a .jpg ending, so the final name is checked again.
    CheckStoredName(picture.StoredName);
    append(picture.Payload);
    summary.Add(picture);
    pack.Pictures.push_back(TPackItem{picture.StoredName, {}});
  });
  // Sounds come after the pictures in the payloads as well as in the directory, and their bytes
  // are stored as read.
  for (const TNamedPath& sound : plan.Sounds) {
    append(ReadInput(sound.Path));
    pack.Sounds.push_back(TPackItem{sound.Stored, {}});
  }
  if (plan.Pattern) FillReservedPattern(pack, *plan.Pattern);
  // `sizes` lists the payloads in the order they were written, pictures first and then sounds,
  // which is the order of the two lists in the pack. Offsets can be worked out only now that all
  // sizes are known.
  const std::vector<std::uint8_t> head = pack.Head(sizes);
  file.Seek(0);
  file.Write(head.data(), head.size());
  summary.Total = written;
  return summary;
}

// The payloads go to a new file beside the output as they are prepared; the
// output appears (or is replaced) only when all is well.
int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCreatePlan plan = ReadCreateArguments(args, err);
  CheckCreatePlan(plan);
  const std::vector<std::pair<std::string, std::string>> pictures = ListPictures(plan);
  // Names that are too long are found before any picture is decoded, so a long run does not fail
  // near its end for something known at the start.
  for (const auto& picture : pictures) CheckStoredName(picture.second);
  for (const TNamedPath& sound : plan.Sounds) CheckStoredName(sound.Stored);

  const std::string temporary = UnusedPartialName(plan.Output);
  TCreateSummary summary;
  try {
    summary = WriteDataFile(plan, pictures, temporary, err);
  } catch (...) {
    // WriteDataFile has been left by now and its stream destroyed, so the partial file is no
    // longer held open by it. The output itself has not been touched.
    RemoveFile(temporary);
    throw;
  }
  // The single step that changes the output. Before it an existing data file is as it was, and
  // after it the new one is complete.
  if (!RenameOver(temporary, plan.Output)) {
    RemoveFile(temporary);
    throw EToolError("cannot write \"" + plan.Output + "\"");
  }
  out << "wrote " << plan.Output << ": " << Counted(plan.Pack.Pictures.size(), "picture") << ", "
      << Counted(plan.Pack.Sounds.size(), "sound") << ", " << summary.Total << " bytes\n"
      << summary.Text() << "\n";
  return kExitOk;
}

// ---- info ----

std::string Quoted(std::string_view text) {
  // Bytes outside printable ASCII are written as \xNN, so a line feed becomes \x0A and stored text
  // cannot break the listing's lines. UTF-8 letters show as their separate bytes.
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32 || u >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

struct TDirectoryItem {
  std::int32_t Index;
  MediaEntry Entry;
  bool Sound;
  // True for the last entry if the file holds sounds at all. With 3 pictures and 2 sounds, entry 4
  // plays and entry 3 does not.
  bool Plays;
};

// Reads and checks everything a data file holds, as the saver would.
struct TDataFileView {
  std::int64_t Size = 0;
  SaverSettings Settings;
  MediaCounts Counts;
  std::vector<TDirectoryItem> Items;
};

TDataFileView ReadView(const std::string& path) {
  TDataFileView view;
  // The settings and the texts are checked before the counts, so the first damage met in this
  // order is the one reported. A failure leaves by exception and no half-filled view is returned.
  ReadSettings(view.Settings, path);
  CheckAuthorTexts(view.Settings, path);
  view.Counts.ImageCount = ReadImageCount(path);
  view.Counts.SoundCount = ReadSoundCount(path);
  TFileStream file = TFileStream::OpenRead(path);
  view.Size = file.Size();
  std::array<std::uint8_t, kCountsSize> counts;
  // The counts record also holds a field that the two count readers do not return, so the record
  // is read once more for it.
  file.Seek(kCountsOffset);
  file.ReadExact(counts.data(), counts.size());
  view.Counts.Reserved = ParseCounts(counts).Reserved;
  std::int32_t total = view.Counts.ImageCount + view.Counts.SoundCount;
  for (std::int32_t i = 0; i < total; ++i) {
    MediaEntry entry = ReadMediaEntry(file, i);
    // Checks that the payload can be there as the entry says; it does not decode it. Info looks at
    // the pictures themselves afterwards.
    CheckPayload(file, entry);
    view.Items.push_back(
        {i, entry, i >= view.Counts.ImageCount, i == total - 1 && view.Counts.SoundCount > 0});
  }
  return view;
}

// Any failure to read counts as no, including a file that cannot be opened. CheckOutput relies on
// this to decide what may be replaced.
bool IsDataFile(const std::string& path) {
  try {
    ReadView(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  std::vector<std::string> positional;
  ReadArguments(args, "info", {}, [&](const std::string& arg) { positional.push_back(arg); });
  if (positional.size() != 1) throw EToolError("info takes one data file; see slidepack info --help");
  const std::string& path = positional[0];
  TDataFileView v = ReadView(path);
  const SaverSettings& s = v.Settings;
  // The report is gathered here and sent to `out` at the very end, so a failure on the way leaves
  // an error message without half a listing before it.
  std::ostringstream o;
  o << "File: " << path << " (" << v.Size << " bytes)\n";
  o << "Settings:\n";
  o << "  ImageSizeMode:     " << s.ImageSizeMode
    << (s.ImageSizeMode == 1 ? " (Original)" : " (Fit to screen)") << "\n";
  o << "  IntervalSeconds:   " << s.IntervalSeconds << "\n";
  o << "  SequenceMode:      " << s.SequenceMode
    << (s.SequenceMode == 1 ? " (directory order)" : " (random order)") << "\n";
  char rgb[8];
  // The lowest byte is red: 0x00102030 is printed as #302010, the spelling that --background
  // accepts. The buffer holds the seven characters and the closing zero.
  std::snprintf(rgb, sizeof rgb, "#%02X%02X%02X", s.BackgroundColor & 0xFF, s.BackgroundColor >> 8 & 0xFF,
                s.BackgroundColor >> 16 & 0xFF);
  o << "  BackgroundColor:   " << Hex32(s.BackgroundColor) << " (" << rgb << ")\n";
  o << "  SoundOff:          " << s.SoundOff << (s.SoundOff == 0 ? " (sound plays)" : " (no sound)") << "\n";
  o << "  EffectFlags:\n";
  for (std::size_t k = 0; k < kEffectFlagCount; ++k) {
    std::string name(kEffectFlagInfo[k].CheckBox);
    // Pads short names to 16 columns to keep the flags aligned, and would cut a longer one.
    name.resize(16, ' ');
    o << "    " << (k < 10 ? " " : "") << k << " " << name << " " << s.EffectFlags[k]
      << (s.EffectFlags[k] == 1 ? " on " : " off") << "  " << Quoted(kEffectFlagInfo[k].Caption) << "\n";
  }
  o << "  AuthorUrl:         " << Quoted(s.AuthorUrl.Text()) << "\n";
  o << "  AuthorCompanyName: " << Quoted(s.AuthorCompanyName.Text()) << "\n";
  o << "  AuthorCopyright:   " << Quoted(s.AuthorCopyright.Text()) << "\n";
  o << "Counts:\n";
  o << "  ImageCount: " << v.Counts.ImageCount << "\n";
  o << "  (second):   " << v.Counts.Reserved << "\n";
  o << "  SoundCount: " << v.Counts.SoundCount << "\n";
  // Each picture is decoded once as the saver would, to name those it never shows.
  TBitmap32 frame, picture;
  // Pictures that cannot be shown are counted for the last line, but they do not change the exit
  // code: the file's structure is sound, and that is what the code reports.
  std::size_t failing = 0;
  o << "Directory:\n";
  o << "  entry  at      kind     payload at  size        name\n";
  for (const TDirectoryItem& item : v.Items) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-5d  %-6lld  %-7s  %-10d  %-10d  ", item.Index,
                  static_cast<long long>(EntryOffset(item.Index)), item.Sound ? "sound" : "picture",
                  item.Entry.PayloadOffset, item.Entry.PayloadSize);
    o << line << Quoted(item.Entry.FileName.Text());
    if (item.Sound) o << (item.Plays ? " (plays)" : " (never played)");
    o << "\n";
    // The two bitmaps declared above are passed along for every picture, so their memory can be
    // used again from one to the next.
    if (!item.Sound)
      if (std::optional<std::string> problem =
              StoredPictureProblem(path, item.Index, s.ImageSizeMode, frame, picture)) {
        o << "         cannot be shown: " << *problem << "\n";
        ++failing;
      }
  }
  if (failing > 0)
    o << Counted(failing, "picture") << " of " << v.Counts.ImageCount << " cannot be shown by the saver\n";
  out << o.str();
  return kExitOk;
}

// ---- extract ----

int Extract(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  std::vector<std::string> positional;
  bool force = false;
  ReadArguments(args, "extract", {Flag("--force", [&] { force = true; })},
                [&](const std::string& arg) { positional.push_back(arg); });
  if (positional.size() != 2)
    throw EToolError("extract takes a data file and a folder; see slidepack extract --help");
  const std::string& path = positional[0];
  std::string dir = positional[1];
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();

  // Every entry that can be read in full is extracted; a damaged one is
  // reported by name and the others still come out. Only damage to the counts
  // or the directory as a whole stops everything.
  struct TExtractItem {
    std::int32_t Index;
    MediaEntry Entry;
    std::string Damage;  // empty: intact
  };
  std::vector<TExtractItem> items;
  {
    // Damage to the counts throws here, outside the handler below, and so ends the command before
    // a folder or file is created.
    const std::int32_t total = ReadImageCount(path) + ReadSoundCount(path);
    TFileStream file = TFileStream::OpenRead(path);
    for (std::int32_t i = 0; i < total; ++i) {
      TExtractItem item{i, {}, {}};
      try {
        item.Entry = ReadMediaEntry(file, i);
        CheckPayload(file, item.Entry);
      } catch (const EDataFileCorrupt& e) {
        item.Damage = e.what();
      }
      items.push_back(item);
    }
  }

  // Names first, so that a clash with an existing file stops before anything is written.
  std::vector<std::string> names;
  std::set<std::string> used;
  for (const TExtractItem& item : items) {
    // A damaged entry gets an empty name, so that names[i] and items[i] go on meaning the same
    // entry.
    if (!item.Damage.empty()) {
      names.emplace_back();
      continue;
    }
    std::string name = SafeStoredName(item.Entry.FileName.Text());
    if (name.empty()) name = "entry" + std::to_string(item.Index);
    std::string candidate = name;
    std::string ext = ExtensionOf(name);
    // Three entries named "a.jpg" become "a.jpg", "a~2.jpg" and "a~3.jpg". Names are compared in
    // lower case because on some file systems "A.jpg" and "a.jpg" are the same file.
    for (int n = 2; used.count(Lower(candidate)); ++n)
      candidate = name.substr(0, name.size() - ext.size()) + "~" + std::to_string(n) + ext;
    used.insert(Lower(candidate));
    names.push_back(dir + "/" + candidate);
  }
  if (!force)
    for (const std::string& name : names)
      if (!name.empty() && (FileExists(name) || DirectoryExists(name)))
        throw EToolError("\"" + name + "\" exists already; give --force to replace it");
  // When nothing can be extracted, the folder is not created either.
  const bool anyIntact =
      std::any_of(items.begin(), items.end(), [](const auto& i) { return i.Damage.empty(); });
  bool madeDir = false;
  if (anyIntact && !DirectoryExists(dir)) {
    if (!MakeDirectory(dir)) throw EToolError("cannot create the folder \"" + dir + "\"");
    // Remembered so that a failure removes the folder only if this run made it.
    madeDir = true;
  }

  std::vector<std::string> written;
  try {
    TFileStream file = TFileStream::OpenRead(path);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Each remaining entry is read in full and then written, one at a time, so no more than one
      // payload is held in memory.
      if (!items[i].Damage.empty()) continue;
      WriteNewFile(names[i], ReadPayload(file, items[i].Entry));
      written.push_back(names[i]);
    }
  } catch (...) {
    // A failed read or write of an intact entry is a fault of the machine, not
    // of the file: nothing half done stays behind.
    for (const std::string& name : written) RemoveFile(name);
    if (madeDir) RemoveEmptyDirectory(dir);
    throw;
  }
  std::string damaged;
  std::size_t damagedCount = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Damage.empty()) {
      out << "wrote " << names[i] << " (" << items[i].Entry.PayloadSize << " bytes)\n";
    } else {
      ++damagedCount;
      damaged += "\n  entry " + std::to_string(items[i].Index) + ": " + items[i].Damage;
    }
  }
  // Thrown only after the intact entries have been written and listed, so they stay on disk while
  // the exit code still tells of the damage.
  if (damagedCount > 0)
    throw EToolError(std::to_string(damagedCount) + (damagedCount == 1 ? " entry is" : " entries are") +
                     " damaged and not extracted:" + damaged);
  return kExitOk;
}

// ---- picture ----

int Picture(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  std::string output;
  int width = 0, height = 0;
  // These start values are the defaults named in kPictureHelp. An option changes its variable as
  // it is read, and the later of two wins.
  TPictureKind kind = pkGradient;
  std::string text;
  std::uint32_t seed = 1;
  TJpegOptions jpeg;
  TBmpOptions bmp;
  bool sizeGiven = false;

  const std::vector<TOption> options = {
      ValueOption("--size",
                  [&](const std::string& v) {
                    const TSize size =
                        ParseSize(v, 1, kTestPictureMaxSide, "a size is written WxH, not \"" + v + "\"",
                                  "the width", "the height");
                    width = size.Width;
                    height = size.Height;
                    sizeGiven = true;
                  }),
      ValueOption("--kind",
                  [&](const std::string& v) {
                    if (!ParsePictureKind(v, kind))
                      throw EToolError("there is no picture kind \"" + v +
                                       "\"; see slidepack picture --help");
                  }),
      ValueOption("--text", [&](const std::string& v) { text = v; }),
      ValueOption("--seed",
                  [&](const std::string& v) {
                    seed = static_cast<std::uint32_t>(
                        ParseInteger(v, 0, std::numeric_limits<std::uint32_t>::max(), "--seed"));
                  }),
      ValueOption("--quality",
                  [&](const std::string& v) {
                    jpeg.Quality = static_cast<int>(ParseInteger(v, 1, 100, "--quality"));
                  }),
      Flag("--gray", [&] { jpeg.Grayscale = true; }),
      Flag("--grey", [&] { jpeg.Grayscale = true; }),
      Flag("--progressive", [&] { jpeg.Progressive = true; }),
      ValueOption("--bpp",
                  [&](const std::string& v) {
                    bmp.BitsPerPixel = static_cast<int>(ParseInteger(v, 1, 32, "--bpp"));
                    // The range check above lets through numbers such as 16, so the three depths
                    // that are supported are picked out here.
                    if (bmp.BitsPerPixel != 8 && bmp.BitsPerPixel != 24 && bmp.BitsPerPixel != 32)
                      throw EToolError("--bpp is 24, 32 or 8, not " + v);
                  }),
      Flag("--top-down", [&] { bmp.TopDown = true; }),
  };
  ReadArguments(args, "picture", options, [&](const std::string& arg) {
    // A second name is refused at once instead of replacing the first, since a stray word would
    // otherwise decide where the picture goes.
    if (!output.empty()) throw EToolError("picture writes one file; \"" + arg + "\" is one too many");
    output = arg;
  });
  if (output.empty()) throw EToolError("no output file given; see slidepack picture --help");
  if (!sizeGiven) throw EToolError("--size WxH is needed");
  // The ending alone selects the format. Options of the other format are still read and checked,
  // but have no effect on the file.
  bool isJpeg = EndsWithNoCase(output, ".jpg") || EndsWithNoCase(output, ".jpeg");
  if (!isJpeg && !EndsWithNoCase(output, ".bmp"))
    throw EToolError("the output's name ends in .bmp, .jpg or .jpeg: \"" + output + "\"");

  TTestPicture picture = MakeTestPicture(kind, width, height, text, seed);
  std::vector<std::uint8_t> bytes = isJpeg ? EncodeJpeg(picture, jpeg) : EncodeBmp(picture, bmp);
  WriteNewFile(output, bytes);
  out << "wrote " << output << ": " << width << "x" << height << " " << PictureKindName(kind) << ", "
      << bytes.size() << " bytes\n";
  return kExitOk;
}

// ---- render ----

// The drawing area and the screen: any size the engine can hold.
TSize ParseRenderSize(const std::string& value, std::string_view option) {
  const std::string what(option);
  // The number check allows the full 32-bit range, so that 0 or a negative side reaches the test
  // below and gets its message about the engine's limit. Text that is no number is refused here.
  const TSize size =
      ParseSize(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                what + " must be WxH, not \"" + value + "\"", what, what);
  // The order matters: sides below 1 are ruled out first, so SizeAllowed is asked about positive
  // sizes only.
  if (size.Width < 1 || size.Height < 1 || !TBitmap32::SizeAllowed(size.Width, size.Height))
    throw EToolError(what + " " + value + " is outside 1x1 to the engine's pixel limit");
  return size;
}

int Render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TRenderRequest request;
  // Kept apart from the request because its zero sizes are start values, not a sign that an option
  // was given.
  bool haveSize = false, haveScreen = false, haveFrames = false;
  ReadArguments(args, "render",
                {ValueOption("--size",
                             [&](const std::string& v) {
                               request.Size = ParseRenderSize(v, "--size");
                               haveSize = true;
                             }),
                 ValueOption("--screen",
                             [&](const std::string& v) {
                               request.Screen = ParseRenderSize(v, "--screen");
                               haveScreen = true;
                             }),
                 ValueOption("--frames",
                             [&](const std::string& v) {
                               request.Frames = ParseInteger(v, 1, kRenderMaxFrames, "--frames");
                               haveFrames = true;
                             })},
                [&](const std::string& arg) {
                  if (request.DataFile.empty())
                    request.DataFile = arg;
                  else if (request.Prefix.empty())
                    request.Prefix = arg;
                  else
                    throw EToolError("too many arguments; see slidepack render --help");
                });
  if (request.DataFile.empty() || request.Prefix.empty() || !haveSize || !haveFrames)
    throw EToolError("FILE.vyr, --size, --frames and OUT-PREFIX are needed; see slidepack render --help");
  // Filled in after all options are read, so --screen may stand before or after --size. Without it
  // the area is treated as the whole screen.
  if (!haveScreen) request.Screen = request.Size;
  return SlidepackRender(request, out, err);
}

// ---- installer ----

int Installer(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  TInstallerRequest request;
  std::vector<std::string> positional;
  auto output = [&](const std::string& v) { request.Output = v; };
  // Both spellings of the output share one function. --select and --no-select write the same
  // field, so the later one decides.
  ReadArguments(args, "installer",
                {ValueOption("-o", output), ValueOption("--output", output),
                 ValueOption("--name", [&](const std::string& v) { request.Name = v; }),
                 ValueOption("--saver-dir", [&](const std::string& v) { request.SaverDir = v; }),
                 Flag("--select", [&] { request.Select = true; }),
                 Flag("--no-select", [&] { request.Select = false; })},
                [&](const std::string& arg) { positional.push_back(arg); });
  if (positional.size() != 1)
    throw EToolError("installer takes one data file; see slidepack installer --help");
  request.DataFile = positional[0];
  return SlidepackInstaller(request, out);
}

struct TCommand {
  const char* Name;
  const char* Help;
  // `args` still starts with the command's own name, which is why ReadArguments begins at index 1.
  // A function reports failure by its exit code or by throwing.
  int (*Run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

const TCommand kCommands[] = {
    {"create", kCreateHelp, Create},    {"info", kInfoHelp, Info},
    {"extract", kExtractHelp, Extract}, {"picture", kPictureHelp, Picture},
    {"render", kRenderHelp, Render},    {"installer", kInstallerHelp, Installer},
};

// Windows reserves these names whatever extension follows, so "con.txt" is as unusable as "con".
// The part before the first dot is compared, without its case and the blanks at its end.
bool DeviceName(std::string_view name) {
  std::string base = Lower(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  for (const char* device : kDevices)
    if (base == device) return true;
  // Exactly one digit has to follow: "com1" is a device name, "com10" and "com" are not.
  return base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) && base[3] >= '0' &&
         base[3] <= '9';
}

// Length of the valid UTF-8 sequence at `text`, or 0.
std::size_t Utf8Sequence(std::string_view text) {
  // `text` must hold at least one byte, because the lead byte is read before the length is looked
  // at.
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = u(0);
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  // A sequence cut short by the end of the text counts as 0, so SafeStoredName drops its bytes one
  // by one.
  if (n == 0 || text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((u(i) & 0xC0) != 0x80) return 0;
  if (n == 3 && lead == 0xE0 && u(1) < 0xA0) return 0;   // overlong
  if (n == 3 && lead == 0xED && u(1) >= 0xA0) return 0;  // surrogate
  if (n == 4 && lead == 0xF0 && u(1) < 0x90) return 0;   // overlong
  if (n == 4 && lead == 0xF4 && u(1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

}  // namespace

// Makes one file name out of a stored name that may hold anything: "a:b?.jpg" becomes "ab.jpg" and
// "con.txt" becomes "_con.txt". Slashes are dropped too, so the result cannot lead into another
// folder. It is empty when nothing usable is left, and the caller has to supply a name then.
std::string SafeStoredName(std::string_view stored) {
  std::string kept;
  for (std::size_t i = 0; i < stored.size();) {
    auto u = static_cast<unsigned char>(stored[i]);
    if (u >= 0x80) {
      std::size_t n = Utf8Sequence(stored.substr(i));
      if (n) kept.append(stored.substr(i, n));
      // Steps over the whole sequence, or over one byte when it is broken, so the loop moves on in
      // either case.
      i += n ? n : 1;
      continue;
    }
    if (u >= 32 && u != 127 && std::string_view("<>:\"/\\|?*").find(stored[i]) == std::string_view::npos)
      kept += stored[i];
    ++i;
  }
  std::size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Windows drops blanks and dots at the end of a file name, so "name. ." would be created as
  // "name" and no longer match what is reported. This also reduces "." and ".." to nothing.
  kept.erase(0, first);
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == '.')) kept.pop_back();
  if (kept.empty()) return {};
  // Built anew rather than inserted in place: GCC 12 at -O3 warns falsely
  // about an overlapping copy in std::string::insert.
  if (DeviceName(kept)) return "_" + kept;
  return kept;
}

std::string SlidepackUsage() {
  return "usage: slidepack COMMAND [arguments]\n\n"
         "Commands:\n"
         "  create OUT.vyr [options] PICTURE|FOLDER...           make a data file\n"
         "  info FILE.vyr                                        show what a data file holds\n"
         "  extract FILE.vyr DIR                                 write its pictures and sound out\n"
         "  picture OUT.bmp|OUT.jpg --size WxH [options]         write a generated test picture\n"
         "  render ...                                           the saver's frames of a data file\n"
         "  installer FILE.vyr [-o SETUP.exe] [--name NAME]      a Windows setup program for the saver\n\n"
         "slidepack COMMAND --help describes each command. Exit code 0 on success, 2 on any error.\n";
}

int SlidepackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Without a command the usage is an answer to a mistake and goes to `err` with an error code.
  // When help is asked for, it is the result and goes to `out`.
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << SlidepackUsage();
    return args.empty() ? kExitError : kExitOk;
  }
  for (const TCommand& command : kCommands) {
    if (args[0] != command.Name) continue;
    // Help is handled before the command runs, so asking for it reads no data file and writes
    // none.
    if (WantsHelp(args)) {
      out << command.Help;
      return kExitOk;
    }
    // The one place where a failure becomes a message. The commands throw texts without a prefix,
    // and the command's name is put in front here.
    try {
      return command.Run(args, out, err);
    } catch (const std::exception& e) {
      err << "slidepack " << command.Name << ": " << e.what() << "\n";
      return kExitError;
    }
  }
  err << "slidepack: unknown command \"" << args[0] << "\"\n\n" << SlidepackUsage();
  return kExitError;
}

}  // namespace sv
