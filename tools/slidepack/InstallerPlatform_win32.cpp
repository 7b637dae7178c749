/*
 * Does the installer's platform work with Win32 calls: finding makensis, running it with its
 * output in a log, and handling the scratch folder and the final move. Paths and texts are UTF-8
 * at the interface, widened for each call and narrowed on the way back. RunProgram has to flatten
 * its argument list into one command line, which is why QuotedArgument exists. Only the missing
 * temporary folder and the missing makensis throw; other failures show in the return value or, in
 * RemoveTree, not at all.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"
#include "tools/slidepack/Installer.h"

namespace sv {

namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring QuotedArgument(const std::wstring& arg) {
  // Backslashes alone need no quotes, but an empty argument does, or it would vanish from the
  // command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote: one backslash and a quote become three
    // backslashes and a quote, while those before other characters stay as they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

std::string ToolDirectory() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A result equal to the buffer size means the path was cut off.
  if (n == 0 || n >= path.size()) return ".";
  path.resize(n);
  std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? "." : Narrow(path.substr(0, cut));
}

std::optional<std::string> EnvironmentValue(const char* name) {
  std::wstring wide = Widen(name);
  DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  // This size counts the terminator: 0 is an unset variable and 1 an empty one, and both give
  // nothing.
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // The second call returns the length without the terminator, so this drops the extra character.
  value.resize(n);
  return Narrow(value);
}

std::string MakeScratchDirectory() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("there is no temporary folder");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring dir = std::wstring(temp) + L"slidepack-installer-" + std::to_wstring(GetCurrentProcessId()) +
                       L"-" + std::to_wstring(GetTickCount() + attempt);
    // Creation fails when the folder exists, so success proves it is new; the next attempt uses a
    // number one higher or more.
    if (CreateDirectoryW(dir.c_str(), nullptr)) return Narrow(dir);
  }
  throw std::runtime_error("cannot create a temporary folder in " + Narrow(temp));
}

void RemoveTree(const std::string& path) noexcept {
  // The scratch folder holds plain files only.
  std::wstring dir = Widen(path);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // This also passes over "." and "..", which are listed as directories.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((dir + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    // An open search keeps the folder in use, so it must end before RemoveDirectoryW.
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  // Without the flag that allows copying, a move to another volume fails instead of turning into a
  // slow copy.
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string FindMakensis() {
  if (auto chosen = EnvironmentValue("SLIDEPACK_MAKENSIS")) return *chosen;
  std::string beside = ToolDirectory() + "\\makensis.exe";
  if (GetFileAttributesW(Widen(beside).c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
  throw std::runtime_error("slidepack installer needs NSIS 3's makensis.exe beside slidepack.exe (\"" +
                           beside +
                           "\" is missing): copy the NSIS folder's files there, or set SLIDEPACK_MAKENSIS");
}

std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder, const std::string& log) {
  // TRUE makes the log handle inheritable; without it the child could not write to the log.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  TScopedFile out(CreateFileW(Widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return std::nullopt;
  std::wstring command = QuotedArgument(Widen(program));
  for (const std::string& arg : args) command += L" " + QuotedArgument(Widen(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.Get();
  startup.hStdError = out.Get();
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the modifiable buffer.
  BOOL started = CreateProcessW(Widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, Widen(folder).c_str(), &startup, &process);
  // The child holds its own inherited handle, so the parent's can go before the wait.
  out.Reset();
  if (!started) return std::nullopt;
  TScopedHandle thread(process.hThread), child(process.hProcess);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.Get(), &code);
  return static_cast<int>(code);
}

}  // namespace sv
