/*
 * Builds a Windows setup program by generating an NSIS script and running makensis on it.
 * SlidepackInstaller drives the work: it checks the name, the data file and both saver builds,
 * gathers the results in a TInstallerPlan, stages the inputs in a scratch folder and passes the
 * plan to InstallerScript. The script and the staging code share the kStaged names, so a file must
 * be staged under the name the script uses. Text from the data file or the user is brought to
 * UTF-8 and escaped before it enters the script. Problems are thrown as exceptions, and the target
 * is replaced only after makensis has succeeded.
 */
#include "tools/slidepack/Installer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "datafile/DataFile.h"
#include "engine/ByteWriter.h"
#include "tools/slidepack/Slidepack.h"

#ifndef SV_VERSION
#error "SV_VERSION names the player's version"
#endif

namespace sv {

const char kInstallerHelp[] =
    R"nsi(usage: slidepack installer FILE.vyr [-o SETUP.exe] [--name NAME]
                           [--select | --no-select] [--saver-dir DIR]

Makes one Windows setup program (with NSIS's makensis) that carries both builds
of the saver and the data file. On the user's machine it asks for administrator
rights, installs NAME.scr and NAME.vyr into the system directory (the 64-bit
saver on 64-bit Windows, the 32-bit one on 32-bit Windows), makes it the
current screen saver, and registers an uninstaller in "Apps". Running it again
updates the saver; savers of other names stay side by side. /S runs it (and
its uninstaller) silently.

  -o SETUP.exe    the setup program ("NAME Setup.exe" beside the data file)
  --name NAME     the saver's name as Windows lists it (the data file's name
                  without .vyr); no dot, none of \ / : * ? " < > |
  --select        make it the current screen saver (the default)
  --no-select     leave the current screen saver as it is
  --saver-dir DIR where the saver builds are: DIR/win32/slidesaver.scr and
                  DIR/win64/slidesaver.scr, or DIR/win32/bin/... as in a build
                  tree. Without it: $SLIDEPACK_SAVER_DIR, then the folder of
                  slidepack, then the build tree slidepack was built in.

makensis is $SLIDEPACK_MAKENSIS, else makensis on the PATH (Linux) or
makensis.exe beside slidepack.exe (Windows).
Exit code 0, or 2 with no setup program written when anything is wrong.
)nsi";

namespace {

using std::string;
using std::string_view;

// Length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(string_view text) {
  // Bytes are read as unsigned, since a plain char may be negative and would fail the range tests.
  // `text` must not be empty.
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = u(0);
  if (lead < 0x80) return 1;
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (n == 0 || text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((u(i) & 0xC0) != 0x80) return 0;
  // These four tests look at the second byte, where the lead byte alone does not settle validity.
  // E0 80 80 would be an overlong spelling of NUL, and ED A0 80 would be the surrogate U+D800.
  if (n == 3 && lead == 0xE0 && u(1) < 0xA0) return 0;
  if (n == 3 && lead == 0xED && u(1) >= 0xA0) return 0;
  // F0 below 90 is again overlong; F4 from 90 on would lie above U+10FFFF.
  if (n == 4 && lead == 0xF0 && u(1) < 0x90) return 0;
  if (n == 4 && lead == 0xF4 && u(1) >= 0x90) return 0;
  return n;
}

// Steps from sequence to sequence, so a continuation byte standing alone is met as a lead byte and
// refused. Empty text is valid.
bool ValidUtf8(string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8Length(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Writes one to three bytes, so `code` must be at most 0xFFFF; the callers pass nothing above
// 0xFFFD. The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Code points of Windows-1252's bytes 0x80 to 0x9F; 0 where it has none.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Number of UTF-16 units of a UTF-8 text, as Windows counts a name's length.
std::size_t Utf16Length(string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    // An invalid byte counts as one unit, so that the loop moves on.
    std::size_t n = std::max<std::size_t>(Utf8Length(text.substr(i)), 1);
    // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

// Folds ASCII letters only and ignores the locale, which is enough for extensions and device
// names.
string Lower(string_view text) {
  string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Escapes shared by both kinds of NSIS string. `dollar` is what a literal $
// becomes. A brace is always written as the code-point definition: the
// preprocessor would otherwise take "${" (for example after an escaped
// dollar) as the start of a definition's name.
string NsisText(string_view text, string_view dollar) {
  string out;
  for (char c : text) {
    // Compared as unsigned, so the bytes of multi-byte UTF-8 characters pass through unchanged
    // instead of looking like control characters.
    auto u = static_cast<unsigned char>(c);
    if (c == '$')
      out += dollar;
    else if (c == '{')
      out += "${U+7B}";
    else if (c == '"')
      out += "$\\\"";
    else if (c == '\n')
      out += "$\\n";
    else if (c == '\r')
      out += "$\\r";
    else if (c == '\t')
      out += "$\\t";
    else if (u < 32 || u == 127)
      continue;
    else
      out += c;
  }
  return out;
}

// The whole quoted string.
string Rt(string_view text) {
  return "\"" + NsisRuntimeText(text) + "\"";
}
string Ct(string_view text) {
  return "\"" + NsisCompileText(text) + "\"";
}

// Labels take a single & as the mark of the next letter's shortcut key.
string Label(string_view text) {
  string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// Rounds up: 1 byte and 1024 bytes both give 1, 1025 gives 2, and 0 stays 0.
string Kilobytes(std::int64_t bytes) {
  return std::to_string((bytes + 1023) / 1024);
}

// ---- the command ----

struct TSaverBuilds {
  string Saver32, Saver64;
};

std::vector<std::uint8_t> ReadWhole(const string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

// Adds a separator only where the folder does not already end in one; an empty folder gives the
// bare name.
string Join(const string& folder, const string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + kPathSeparator + name;
}

// Purely textual: "a/b" gives "a", "/b" gives "/", and a name without a separator gives ".", the
// current folder.
string ParentOf(const string& path) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut == string::npos) return ".";
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

string BaseNameOf(const string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == string::npos ? path : path.substr(cut + 1);
}

// The builds in `dir`, in the distributed layout or the build tree's.
std::optional<TSaverBuilds> BuildsIn(const string& dir, std::vector<string>& tried) {
  TSaverBuilds builds;
  for (auto [slot, sub] : {std::pair{&builds.Saver32, "win32"}, std::pair{&builds.Saver64, "win64"}}) {
    // The plain layout is tried first. The choice is made for each build by itself, so one may lie
    // in bin while the other does not.
    for (const char* layout : {"", "bin"}) {
      string candidate = Join(Join(dir, sub), *layout ? Join(layout, "slidesaver.scr") : "slidesaver.scr");
      if (FileExists(candidate)) {
        *slot = candidate;
        break;
      }
      tried.push_back(candidate);
    }
  }
  if (builds.Saver32.empty() || builds.Saver64.empty()) return std::nullopt;
  return builds;
}

// A folder named by the option, or else by the environment, is the only one searched. A mistake
// there ends in an error instead of silently picking up other builds.
TSaverBuilds FindSaverBuilds(const std::optional<string>& option) {
  std::vector<string> tried;
  std::optional<string> explicitDir = option;
  if (!explicitDir) explicitDir = EnvironmentValue("SLIDEPACK_SAVER_DIR");
  std::vector<string> dirs;
  if (explicitDir) {
    dirs.push_back(*explicitDir);
  } else {
    string tool = ToolDirectory();
    dirs.push_back(tool);
    // build/<preset>/bin/slidepack beside build/win32 and build/win64.
    dirs.push_back(ParentOf(ParentOf(tool)));
  }
  for (const string& dir : dirs)
    if (auto builds = BuildsIn(dir, tried)) return *builds;
  string message = "the saver builds are missing; looked for";
  for (const string& path : tried) message += "\n  " + path;
  message += "\n(build them with the win32 and win64 presets, or give --saver-dir)";
  throw std::runtime_error(message);
}

// Compares the program's own machine type with the expected one, so swapped or misplaced builds
// are caught before they are packed.
void CheckBuild(const std::vector<std::uint8_t>& bytes, const string& path, std::uint16_t machine,
                const char* what) {
  std::optional<std::uint16_t> got = PeMachine(bytes);
  if (!got) throw std::runtime_error("\"" + path + "\" is not a Windows program");
  if (*got != machine) throw std::runtime_error("\"" + path + "\" is not the " + what + " saver build");
}

struct TDataFileTexts {
  string Company, Url, Copyright;
  std::int64_t Size = 0;
};

// Reads every part the saver reads, with every bound checked.
TDataFileTexts CheckDataFile(const string& path) {
  SaverSettings settings;
  ReadSettings(settings, path);
  std::int32_t images = ReadImageCount(path);
  std::int32_t sounds = ReadSoundCount(path);
  auto damaged = [&](const string& what) {
    return std::runtime_error("the data file \"" + path + "\" is damaged: " + what);
  };
  // The lengths come from the file, so they are checked before the Text calls below use them.
  if (!settings.AuthorUrl.LengthValid() || !settings.AuthorCompanyName.LengthValid() ||
      !settings.AuthorCopyright.LengthValid())
    throw damaged("an author text is longer than its field");
  if (images <= 0) throw std::runtime_error("the data file \"" + path + "\" holds no pictures");
  TFileStream file = TFileStream::OpenRead(path);
  // Pictures come first in the media table and sounds follow: 12 pictures and 2 sounds are entries
  // 0 to 13. A negative sound count is taken as none.
  for (std::int32_t i = 0; i < images + std::max(sounds, 0); ++i) CheckPayload(file, ReadMediaEntry(file, i));
  TDataFileTexts texts;
  texts.Size = file.Size();
  texts.Company = DataFileTextUtf8(settings.AuthorCompanyName.Text());
  texts.Url = DataFileTextUtf8(settings.AuthorUrl.Text());
  texts.Copyright = DataFileTextUtf8(settings.AuthorCopyright.Text());
  return texts;
}

void WriteText(const string& path, string_view text) {
  WriteNewFile(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Blank lines do not count towards `count`. With 30 lines and a count of 12 it starts at index 18;
// a log that cannot be opened gives an empty string.
string LastLines(const string& log, std::size_t count) {
  std::ifstream in(log);
  std::vector<string> lines;
  for (string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  std::size_t from = lines.size() > count ? lines.size() - count : 0;
  string out;
  for (std::size_t i = from; i < lines.size(); ++i) out += "\n  " + lines[i];
  return out;
}

// Removes the scratch folder on every way out.
struct TScratch {
  string Path = MakeScratchDirectory();
  ~TScratch() { RemoveTree(Path); }
};

}  // namespace

// Returns a sentence about the first problem found, or an empty string for a usable name.
// Emptiness is tested first because front() and back() below need a character.
std::string SaverNameProblem(std::string_view name) {
  string quoted = "the name \"" + string(name) + "\"";
  if (name.empty()) return "the saver's name is empty";
  if (!ValidUtf8(name)) return quoted + " is not UTF-8 text";
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return quoted + " holds a control character";
    if (string_view("<>:\"/\\|?*").find(c) != string_view::npos)
      return quoted + " holds the character " + c + ", which Windows does not allow in a file name";
    if (c == '.')
      return quoted +
             " holds a dot: the saver finds its data file by the part of its own name before the first dot";
  }
  if (name.front() == ' ' || name.back() == ' ') return quoted + " begins or ends with a blank";
  // Windows reserves these names in any letter case. com1 to com9 and lpt1 to lpt9 are refused,
  // while com0 and com10 pass. Names with an extension, such as con.txt, have already failed on
  // the dot.
  string lower = Lower(name);
  bool device = lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" ||
                (lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) &&
                 lower[3] >= '1' && lower[3] <= '9');
  if (device) return quoted + " is the name of a Windows device";
  // Paths to the saver stay well inside the 260 characters that many Windows
  // programs allow: "C:\Windows\System32\" + name + ".scr".
  if (Utf16Length(name) > 100) return quoted + " is longer than 100 characters";
  return {};
}

std::string NsisRuntimeText(std::string_view text) {
  // The doubled dollar comes from the code-point definition so that no
  // "$\" that follows is taken for an escape while the line is read.
  return NsisText(text, "${U+24}${U+24}");
}

std::string NsisCompileText(std::string_view text) {
  return NsisText(text, "${U+24}");
}

// Text that is valid UTF-8 is returned unchanged, and anything else is read as Windows-1252. The
// single byte E9 is not valid UTF-8 and becomes C3 A9, an e with an acute accent.
std::string DataFileTextUtf8(std::string_view bytes) {
  if (ValidUtf8(bytes)) return string(bytes);
  string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80)
      out += c;
    else if (u < 0xA0)
      AppendUtf8(out, kCp1252High[u - 0x80] ? kCp1252High[u - 0x80] : 0xFFFD);
    else
      AppendUtf8(out, u);
  }
  return out;
}

// The key depends on the name alone: installing the same name again overwrites its entry, and
// savers of other names get entries of their own.
std::string UninstallKeyName(std::string_view name) {
  return "Slidesaver " + string(name);
}

// Only builds text and touches no files. Rt quotes strings that NSIS expands at run time, Ct those
// fixed at compile time; plan.Version is inserted as it stands.
std::string InstallerScript(const TInstallerPlan& plan) {
  const string& name = plan.Name;
  string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + UninstallKeyName(name);
  string company = plan.Company.empty() ? "Slidesaver" : plan.Company;
  // The VI version commands need four numbers, so the plan's version must have three: 1.2.3
  // becomes 1.2.3.0.
  string fileVersion = plan.Version + ".0";
  std::ostringstream s;
  s << "; Made by slidepack installer: installs the screen saver \"" << NsisCompileText(name) << "\".\n";
  s << "; Every text that comes from outside is escaped; see NsisRuntimeText.\n";
  s << R"nsi(Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Var SvName
Var SvSaver
Var SvShort

)nsi";
  // The second argument is the name for use in controls, with its ampersands doubled; the first
  // serves captions, where doubling would show.
  s << "Name " << Rt(name) << " " << Rt(Label(name)) << "\n";
  // A fixed name in the scratch folder; the user's target path never enters the script.
  s << "OutFile \"" << kStagedOutput << "\"\n";
  s << "BrandingText \"Slidesaver " << plan.Version << "\"\n";
  s << "ShowInstDetails nevershow\nShowUninstDetails nevershow\n\n";

  // The MUI settings must be defined before the page macros that read them. The $(...) strings are
  // looked up at run time, so they can be defined further down.
  s << "!define MUI_ICON \"" << kStagedIcon << "\"\n";
  s << "!define MUI_UNICON \"" << kStagedIcon << "\"\n";
  s << "!define MUI_ABORTWARNING\n";
  s << "!define MUI_WELCOMEPAGE_TITLE \"$(SvWelcomeTitle)\"\n";
  s << "!define MUI_WELCOMEPAGE_TEXT \"$(SvWelcomeText)\"\n";
  s << "!insertmacro MUI_PAGE_WELCOME\n";
  // SlidepackInstaller stages the licence file under the same condition; the two must change
  // together, or makensis would look for a missing file.
  if (!plan.Copyright.empty()) s << "!insertmacro MUI_PAGE_LICENSE \"" << kStagedLicence << "\"\n";
  s << "!insertmacro MUI_PAGE_INSTFILES\n";
  s << "!define MUI_FINISHPAGE_TEXT \"$(SvFinishText)\"\n";
  // Defined without a program: the check box then calls the function named below instead of
  // starting a file.
  s << "!define MUI_FINISHPAGE_RUN\n";
  s << "!define MUI_FINISHPAGE_RUN_TEXT \"Open screen saver settings\"\n";
  s << "!define MUI_FINISHPAGE_RUN_FUNCTION SvOpenSettings\n";
  s << "!insertmacro MUI_PAGE_FINISH\n";
  s << "!insertmacro MUI_UNPAGE_CONFIRM\n";
  s << "!insertmacro MUI_UNPAGE_INSTFILES\n";
  // Must follow the pages and precede the LangString lines, because this macro defines
  // LANG_ENGLISH.
  s << "!insertmacro MUI_LANGUAGE \"English\"\n\n";

  string by = plan.Company.empty() ? "" : " by " + plan.Company;
  s << "LangString SvWelcomeTitle ${LANG_ENGLISH} " << Rt(Label("Welcome to the setup of " + name)) << "\n";
  s << "LangString SvWelcomeText ${LANG_ENGLISH} "
    << Rt(Label("This installs the screen saver \"" + name + "\"" + by + " on this computer" +
                (plan.Select ? " and makes it your screen saver." : ".") +
                "\r\n\r\nAn earlier version of it is replaced; other screen savers stay as they are." +
                (plan.Url.empty() ? "" : "\r\n\r\n" + plan.Url) + "\r\n\r\nClick Next to continue."))
    << "\n";
  s << "LangString SvFinishText ${LANG_ENGLISH} "
    << Rt(Label("\"" + name + "\" is installed" + (plan.Select ? " and is now your screen saver." : ".") +
                " It can be removed again in Apps or Programs and Features."))
    << "\n";
  s << "LangString SvNeedsAdmin ${LANG_ENGLISH} "
    << Rt("The screen saver \"" + name +
          "\" goes into the Windows system folder: setup needs administrator rights. Run it as an "
          "administrator.")
    << "\n\n";

  s << "VIProductVersion \"" << fileVersion << "\"\n";
  s << "VIFileVersion \"" << fileVersion << "\"\n";
  auto vi = [&](const char* k, const string& v) {
    s << "VIAddVersionKey /LANG=${LANG_ENGLISH} \"" << k << "\" " << Ct(v) << "\n";
  };
  vi("ProductName", name);
  vi("CompanyName", company);
  vi("FileDescription", name + " screen saver setup");
  vi("FileVersion", plan.Version);
  vi("ProductVersion", plan.Version);
  vi("LegalCopyright", plan.Copyright.empty() ? "" : plan.Copyright);
  s << "\n";

  // The same steps for the installer and the uninstaller, whose functions
  // carry an "un." prefix.
  s << "!macro SvPrepare un\n";
  s << "Function ${un}SvPrepare\n";
  s << R"nsi(  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "$(SvNeedsAdmin)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  StrCpy $SvSaver "$SYSDIR\$SvName.scr"
FunctionEnd
!macroend
!insertmacro SvPrepare ""
!insertmacro SvPrepare "un."

)nsi";
  s << "Function .onInit\n";
  s << "  StrCpy $SvName " << Rt(name) << "\n";
  s << R"nsi(  Call SvPrepare
  ${If} ${RunningX64}
    StrCpy $INSTDIR "$PROGRAMFILES64\Slidesaver\$SvName"
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES\Slidesaver\$SvName"
  ${EndIf}
FunctionEnd

)nsi";
  // The uninstaller is a program of its own and shares no variables with the setup, so the name is
  // written into it again.
  s << "Function un.onInit\n";
  s << "  StrCpy $SvName " << Rt(name) << "\n";
  s << R"nsi(  Call un.SvPrepare
FunctionEnd

; Windows 7 and later open the screen saver page this way; older ones ignore the page name.
Function SvOpenSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

)nsi";
  s << "Section \"Install\"\n";
  s << R"nsi(  ; The 64-bit saver belongs in the real System32, which a 32-bit setup
  ; program sees only with redirection off (per thread: sections run in a
  ; thread of their own).
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
  SetOverwrite on
  SetOutPath "$SYSDIR"
  ${If} ${RunningX64}
)nsi";
  // Both savers are packed, and the branch decides at run time which one is unpacked. The quotes
  // enclose the whole /oname switch because the saver's name may hold blanks.
  s << "    File \"/oname=$SvName.scr\" \"" << kStagedSaver64 << "\"\n";
  s << "  ${Else}\n";
  s << "    File \"/oname=$SvName.scr\" \"" << kStagedSaver32 << "\"\n";
  s << "  ${EndIf}\n";
  s << "  File \"/oname=$SvName.vyr\" \"" << kStagedDataFile << "\"\n";
  s << R"nsi(  CreateDirectory "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
)nsi";
  if (plan.Select) {
    s << R"nsi(  ; The 8.3 form where there is one, as the display settings have always
  ; written it: it holds no blank that could split a command line.
  GetFullPathName /SHORT $SvShort "$SvSaver"
  ${If} $SvShort == ""
    StrCpy $SvShort "$SvSaver"
  ${EndIf}
  WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" "$SvShort"
  WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "1"
)nsi";
  }
  // The start shared by the string values of the uninstall entry. The key passes through the
  // escaping since it contains the saver's name.
  string hklm = "  WriteRegStr HKLM \"" + NsisRuntimeText(key) + "\" ";
  s << hklm << "\"DisplayName\" " << Rt(name + " (screen saver)") << "\n";
  s << hklm << "\"DisplayVersion\" \"" << plan.Version << "\"\n";
  if (!plan.Company.empty()) s << hklm << "\"Publisher\" " << Rt(plan.Company) << "\n";
  if (!plan.Url.empty()) s << hklm << "\"URLInfoAbout\" " << Rt(plan.Url) << "\n";
  // The outer single quotes belong to NSIS, so the double quotes become part of the stored value
  // and keep a path with blanks together.
  s << hklm << "\"UninstallString\" '\"$INSTDIR\\uninstall.exe\"'\n";
  s << hklm << "\"QuietUninstallString\" '\"$INSTDIR\\uninstall.exe\" /S'\n";
  s << hklm << "\"InstallLocation\" \"$INSTDIR\"\n";
  s << hklm << "\"DisplayIcon\" '\"$INSTDIR\\uninstall.exe\",0'\n";
  s << "  WriteRegDWORD HKLM \"" << NsisRuntimeText(key) << "\" \"NoModify\" 1\n";
  s << "  WriteRegDWORD HKLM \"" << NsisRuntimeText(key) << "\" \"NoRepair\" 1\n";
  s << "  ; Kilobytes: the saver and its data file, and the uninstaller's folder.\n";
  // Leaves the size of $INSTDIR in kilobytes in $0; /G=0 keeps it out of subfolders. The saver and
  // data file lie in the system folder, so their sizes are added below.
  s << "  ${GetSize} \"$INSTDIR\" \"/S=0K /G=0\" $0 $1 $2\n";
  s << "  ${If} ${RunningX64}\n";
  // Bytes are summed before rounding, so the round-up happens once: 100 and 200 bytes count as 1
  // kilobyte, not 2.
  s << "    IntOp $0 $0 + " << Kilobytes(plan.Saver64Size + plan.DataFileSize) << "\n";
  s << "  ${Else}\n";
  s << "    IntOp $0 $0 + " << Kilobytes(plan.Saver32Size + plan.DataFileSize) << "\n";
  s << "  ${EndIf}\n";
  s << "  WriteRegDWORD HKLM \"" << NsisRuntimeText(key) << "\" \"EstimatedSize\" $0\n";
  s << "SectionEnd\n\n";

  // The order of the steps matters here. The short path is taken while the saver still exists, and
  // this saver's own .vyr is deleted before the search, or the search would find it and the shared
  // files would stay. The last four characters are compared because a Windows wildcard can also
  // match longer extensions through short names. RMDir without /r removes only empty folders, so
  // the common parent stays while another saver has its folder there.
  s << R"nsi(; 1 in $0 when the system folder still holds a data file of a saver of this
; kind, which may use the decoder library and the sound file that savers write there.
Function un.SvOtherSaverLeft
  StrCpy $0 0
  FindFirst $1 $2 "$SYSDIR\*.vyr"
  ${DoWhile} $2 != ""
    StrCpy $3 $2 "" -4
    ${If} $3 == ".vyr"
      StrCpy $0 1
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
  ; Deselected only while it is still the current one, by either form of its path.
  GetFullPathName /SHORT $SvShort "$SvSaver"
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $0 != ""
    ${If} $0 == "$SvSaver"
    ${OrIf} $0 == "$SvShort"
      DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
      WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "0"
    ${EndIf}
  ${EndIf}
  Delete "$SYSDIR\$SvName.scr"
  Delete "$SYSDIR\$SvName.vyr"
  Call un.SvOtherSaverLeft
  ${If} $0 == 0
    Delete "$SYSDIR\Mpegdll.dll"
    Delete "$SYSDIR\vyrcurrf"
    Delete "$SYSDIR\vyrcurrf.*"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
)nsi";
  s << "  DeleteRegKey HKLM \"" << NsisRuntimeText(key) << "\"\n";
  s << "SectionEnd\n";
  return s.str();
}

// Draws each size from the same formulas and wraps the images in an icon file held in memory. The
// three images take 1128, 4264 and 9640 bytes.
std::vector<std::uint8_t> InstallerIcon() {
  // One 32-bit image per size: sky, sun, hills, inside a white slide frame.
  const int sizes[] = {16, 32, 48};
  std::vector<std::vector<std::uint8_t>> images;
  for (int n : sizes) {
    std::vector<std::uint8_t> image;
    // BITMAPINFOHEADER; the height counts the colour and the mask rows.
    Put32(image, 40);
    Put32(image, static_cast<std::uint32_t>(n));
    Put32(image, static_cast<std::uint32_t>(2 * n));
    Put16(image, 1);
    Put16(image, 32);
    // The six remaining header fields: no compression, and image size, resolution and colour
    // counts left at 0.
    for (int i = 0; i < 6; ++i) Put32(image, 0);
    for (int row = n - 1; row >= 0; --row) {  // bottom-up
      for (int x = 0; x < n; ++x) {
        // The frame is 1, 2 and 4 pixels wide at sizes 16, 32 and 48.
        int frame = std::max(1, n / 12);
        std::uint8_t r, g, b;
        bool border = x < frame || x >= n - frame || row < frame || row >= n - frame;
        // A parabola whose crest is in the middle. Rows count downwards, so at size 32 the hill
        // starts at row 20 in the centre and at row 23 at the left edge.
        int hill = n * 5 / 8 + static_cast<int>((x - n / 2) * (x - n / 2) / static_cast<double>(n) / 2.5);
        int sx = x - n * 2 / 3, sy = row - n / 3;
        if (border) {
          r = g = b = 0xF4;
        } else if (sx * sx + sy * sy <= (n / 8) * (n / 8) + 1) {
          r = 0xFF, g = 0xC8, b = 0x30;
        } else if (row >= hill) {
          r = 0x3A, g = static_cast<std::uint8_t>(0x90 - 0x30 * (row - hill) / n), b = 0x40;
        } else {
          // The green part grows with the row, so the sky gets lighter downwards: at size 32 it is
          // 0x90 in row 0 and would be 0xB0 in row 16.
          r = 0x50, g = static_cast<std::uint8_t>(0x90 + 0x40 * row / n), b = 0xE0;
        }
        // Icon pixels are stored blue, green, red, alpha; 0xFF makes each one opaque.
        image.push_back(b);
        image.push_back(g);
        image.push_back(r);
        image.push_back(0xFF);
      }
    }
    // The AND mask: all zero (opaque), rows padded to 32 bits.
    image.insert(image.end(), static_cast<std::size_t>((n + 31) / 32 * 4 * n), 0);
    images.push_back(std::move(image));
  }
  // ICONDIR, then one ICONDIRENTRY per image. Written byte by byte: GCC 12
  // warns falsely about the bounds of a vector that starts from a list here.
  std::vector<std::uint8_t> ico;
  Put16(ico, 0);
  Put16(ico, 1);  // an icon
  Put16(ico, static_cast<std::uint32_t>(images.size()));
  // The pixel data starts behind the 6-byte header and three 16-byte entries, at 54; the later
  // images follow at 1182 and 5446.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto n = static_cast<std::uint32_t>(sizes[i]);
    // Width and height have one byte each here, so a size must stay below 256 to be stored as
    // itself.
    ico.push_back(static_cast<std::uint8_t>(n));
    ico.push_back(static_cast<std::uint8_t>(n));
    Put16(ico, 0);   // no palette, reserved
    Put16(ico, 1);   // planes
    Put16(ico, 32);  // bits per pixel
    Put32(ico, static_cast<std::uint32_t>(images[i].size()));
    Put32(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

// Returns the machine field of the COFF header, or nothing when the bytes do not have the shape of
// a Windows program.
std::optional<std::uint16_t> PeMachine(const std::vector<std::uint8_t>& bytes) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  // 64 bytes are the whole DOS header, which makes the read at 0x3C valid.
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  std::uint32_t pe = u32(0x3C);
  // Six bytes are needed: the signature and the machine field. Testing `pe` against the size first
  // keeps the subtraction from wrapping; an offset of 128 needs a file of at least 134 bytes.
  if (pe > bytes.size() || bytes.size() - pe < 6) return std::nullopt;
  if (u32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  return static_cast<std::uint16_t>(bytes[pe + 4] | bytes[pe + 5] << 8);
}

// Everything that can be refused early is checked before the scratch folder is made, and the last
// step alone touches the target.
int SlidepackInstaller(const TInstallerRequest& request, std::ostream& out) {
  const string& vyr = request.DataFile;
  const std::optional<string>& nameOption = request.Name;
  const bool select = request.Select;

  string name = nameOption.value_or(BaseNameOf(vyr));
  // The extension is matched in any letter case: Trip.VYR gives Trip. A file called just .vyr
  // keeps its name and is then refused for the dot, as is the My.Trip left of My.Trip.vyr.
  if (!nameOption && name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".vyr")
    name.resize(name.size() - 4);
  if (string problem = SaverNameProblem(name); !problem.empty())
    throw std::runtime_error(problem + (nameOption ? "" : "; give another with --name"));

  TDataFileTexts texts = CheckDataFile(vyr);
  TSaverBuilds builds = FindSaverBuilds(request.SaverDir);
  // The bytes read here are the ones checked, measured and staged, so the packed savers are
  // exactly those that passed.
  std::vector<std::uint8_t> saver32 = ReadWhole(builds.Saver32), saver64 = ReadWhole(builds.Saver64);
  CheckBuild(saver32, builds.Saver32, 0x14C, "32-bit");
  CheckBuild(saver64, builds.Saver64, 0x8664, "64-bit");
  string makensis = FindMakensis();

  string target = request.Output.value_or(Join(ParentOf(vyr), name + " Setup.exe"));
  // The target's place is tested now, so that a wrong path fails before makensis does its work.
  if (DirectoryExists(target)) throw std::runtime_error("\"" + target + "\" is a folder");
  if (!DirectoryExists(ParentOf(target)))
    throw std::runtime_error("the folder of \"" + target + "\" does not exist");

  TInstallerPlan plan;
  plan.Name = name;
  plan.Company = texts.Company;
  plan.Url = texts.Url;
  plan.Copyright = texts.Copyright;
  plan.Version = SV_VERSION;
  plan.Select = select;
  plan.Saver32Size = static_cast<std::int64_t>(saver32.size());
  plan.Saver64Size = static_cast<std::int64_t>(saver64.size());
  plan.DataFileSize = texts.Size;

  // Must live until the finished setup has been copied out; its destructor also clears up when
  // something below throws.
  TScratch scratch;
  auto staged = [&](const char* file) { return Join(scratch.Path, file); };
  // All files the script names have to be in place before makensis starts, as it packs them while
  // compiling.
  WriteNewFile(staged(kStagedSaver32), saver32);
  WriteNewFile(staged(kStagedSaver64), saver64);
  WriteNewFile(staged(kStagedDataFile), ReadWhole(vyr));
  WriteNewFile(staged(kStagedIcon), InstallerIcon());
  // The licence page shows a text file; a byte-order mark tells NSIS it is UTF-8.
  if (!plan.Copyright.empty()) WriteText(staged(kStagedLicence), "\xEF\xBB\xBF" + plan.Copyright + "\r\n");
  WriteText(staged("setup.nsi"), "\xEF\xBB\xBF" + InstallerScript(plan));

  string log = staged("makensis.log");
  std::optional<int> code =
      RunProgram(makensis, {"-V2", "-INPUTCHARSET", "UTF8", staged("setup.nsi")}, scratch.Path, log);
  // No value means the program did not start at all, unlike a nonzero exit code, where the log has
  // something to show.
  if (!code) throw std::runtime_error("cannot start makensis (\"" + makensis + "\")");
  // An exit code of 0 is not enough: the output file must exist as well.
  if (*code != 0 || !FileExists(staged(kStagedOutput)))
    throw std::runtime_error("makensis failed with exit code " + std::to_string(*code) + ":" +
                             LastLines(log, 12));

  // Copied next to the target under a name of its own and then renamed, so
  // that the target is either the old file or the whole new one.
  string partial = target + ".partial";
  // Picks a name not in use, so no existing file is overwritten: first .partial, then .partial2,
  // .partial3 and so on.
  for (int n = 2; FileExists(partial) || DirectoryExists(partial); ++n)
    partial = target + ".partial" + std::to_string(n);
  try {
    WriteNewFile(partial, ReadWhole(staged(kStagedOutput)));
    // The copy lies in the target's folder, so this is a rename within one volume and not a second
    // copy.
    if (!MoveFileOver(partial, target)) throw std::runtime_error("cannot write \"" + target + "\"");
  } catch (...) {
    // A failed write or rename leaves no partial file behind, and the original error goes on to
    // the caller.
    RemoveFile(partial);
    throw;
  }
  out << "wrote " << target << ": installs the screen saver \"" << name << "\""
      << (select ? "" : " (not selected)") << "\n";
  return kExitOk;
}

}  // namespace sv
