// slidepack installer: a Windows setup program, made with NSIS's makensis, that
// installs one saver (both builds of the player and its data file), selects it
// and registers it for removal.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

extern const char kInstallerHelp[];

// What the installer command is asked for.
struct TInstallerRequest {
  std::string DataFile;
  std::optional<std::string> Output;    // beside the data file as "<name> Setup.exe" when not given
  std::optional<std::string> Name;      // the data file's name without .vyr when not given
  std::optional<std::string> SaverDir;  // where the saver builds are, else looked for
  bool Select = true;                   // the setup program makes the saver the current one
};

// The installer command. Throws std::exception with the message to show on
// any error; nothing is left behind then.
int SlidepackInstaller(const TInstallerRequest& request, std::ostream& out);

// Why `name` cannot be a saver's name, or empty when it can. The name becomes
// "<name>.scr" and "<name>.vyr" in the Windows system directory, and the
// saver finds its data file by the part of its own name before the first dot.
std::string SaverNameProblem(std::string_view name);

// A UTF-8 text as the inside of a double-quoted NSIS string that the setup
// program expands when it runs (names, registry values, paths, page texts):
// it comes out as exactly this text, with no variable, constant, language
// string or compile-time definition of the script taking effect. Control
// characters other than tab, line feed and carriage return are left out.
std::string NsisRuntimeText(std::string_view text);
// The same for the strings that makensis writes as they are (the version
// resource's keys).
std::string NsisCompileText(std::string_view text);

// A data file's text (single bytes of the Windows code page, or UTF-8 when it
// is valid UTF-8, as slidepack writes what it is given) as UTF-8.
std::string DataFileTextUtf8(std::string_view bytes);

// What the setup program is made of.
struct TInstallerPlan {
  std::string Name;       // the saver's name, already checked
  std::string Company;    // UTF-8; may be empty
  std::string Url;        // UTF-8; may be empty
  std::string Copyright;  // UTF-8; may be empty: then there is no licence page
  std::string Version;    // the player's version, "1.0.0"
  bool Select = true;     // make it the current screen saver
  // Sizes in bytes of what lands in the system directory.
  std::int64_t Saver32Size = 0;
  std::int64_t Saver64Size = 0;
  std::int64_t DataFileSize = 0;
};

// The files that the script names, in makensis's folder.
inline constexpr const char* kStagedSaver32 = "saver32.scr";
inline constexpr const char* kStagedSaver64 = "saver64.scr";
inline constexpr const char* kStagedDataFile = "saver.vyr";
inline constexpr const char* kStagedLicence = "licence.txt";
inline constexpr const char* kStagedIcon = "setup.ico";
inline constexpr const char* kStagedOutput = "package.exe";

// The NSIS script (UTF-8, without a byte-order mark).
std::string InstallerScript(const TInstallerPlan& plan);

// The registry key under HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall.
std::string UninstallKeyName(std::string_view name);

// The setup program's icon: a small framed picture at 16, 32 and 48 pixels.
std::vector<std::uint8_t> InstallerIcon();

// The machine field of a Windows executable's PE header (0x14C for i386,
// 0x8664 for x86-64), or nothing when `bytes` do not start one.
std::optional<std::uint16_t> PeMachine(const std::vector<std::uint8_t>& bytes);

// Platform parts (InstallerPlatform_posix.cpp, InstallerPlatform_win32.cpp).
// The folder of the running slidepack, without a trailing separator.
std::string ToolDirectory();
std::optional<std::string> EnvironmentValue(const char* name);
// A new, empty, private folder for the build; RemoveTree removes it again.
std::string MakeScratchDirectory();
void RemoveTree(const std::string& path) noexcept;
// Replaces `to` by `from` in one step (same folder).
bool MoveFileOver(const std::string& from, const std::string& to);
// The makensis to run: SLIDEPACK_MAKENSIS, or the platform's usual place.
// Throws with the message to show when there is none.
std::string FindMakensis();
// Runs `program` with `args` in `folder`, its output into the file `log`;
// the exit code, or nothing when it could not be started.
std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder, const std::string& log);
inline constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace sv
