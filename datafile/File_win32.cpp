/*
 * Implements the same stream and path helpers on Win32 handles. Paths arrive as narrow strings and
 * pass through Widen before each system call. The factory functions differ only in the access,
 * disposition and share mode they give OpenHandle, and the resulting handle lives in the stream's
 * TImpl. Transfers start at the handle's current file position, which Seek sets and Read and Write
 * advance.
 */
#include <windows.h>

#include <algorithm>

#include "datafile/DataFile.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"

namespace sv {

struct TFileStream::TImpl {
  TScopedFile Handle;
};

namespace {

// Every open but OpenReadExclusive lets other readers and writers in: the saver thread reads
// pictures while the form reads the sound switch, and the settings dialog
// rewrites the record while a running saver may still read it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// CreateFileW, or the platform's open error (create error for a new file).
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD share) {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a null test would miss it.
  HANDLE handle =
      CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  // Fetched at once, since building the message may make calls that replace the last error. The
  // disposition then picks the exception type, as only Create passes CREATE_ALWAYS.
  DWORD error = GetLastError();
  if (disposition == CREATE_ALWAYS)
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(error));
  throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(error));
}

// Win32 transfers take a DWORD count.
constexpr std::size_t kMaxTransfer = 1u << 30;

}  // namespace

TFileStream::TFileStream(std::string path, std::unique_ptr<TImpl> impl)
    : FPath(std::move(path)), FImpl(std::move(impl)) {}
// The moved-from stream has a null FImpl, which the methods below would dereference.
TFileStream::TFileStream(TFileStream&&) noexcept = default;
TFileStream& TFileStream::operator=(TFileStream&&) noexcept = default;
TFileStream::~TFileStream() = default;

TFileStream TFileStream::OpenRead(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  impl->Handle.Reset(OpenHandle(path, GENERIC_READ, OPEN_EXISTING, kShareAll));
  return TFileStream(path, std::move(impl));
}

TFileStream TFileStream::OpenReadExclusive(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  // Share mode 0 makes this open fail while another handle has the file open for reading or
  // writing, and makes such opens fail elsewhere until this handle is closed.
  impl->Handle.Reset(OpenHandle(path, GENERIC_READ, OPEN_EXISTING, 0));
  return TFileStream(path, std::move(impl));
}

TFileStream TFileStream::OpenReadWrite(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  // OPEN_EXISTING keeps the contents and fails for a missing file, where CREATE_ALWAYS in Create
  // makes the file or empties it.
  impl->Handle.Reset(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, kShareAll));
  return TFileStream(path, std::move(impl));
}

TFileStream TFileStream::Create(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  impl->Handle.Reset(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, kShareAll));
  return TFileStream(path, std::move(impl));
}

std::int64_t TFileStream::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FImpl->Handle.Get(), &size))
    throw EReadError("Stream read error in file \"" + FPath + "\". " + SystemErrorText(GetLastError()));
  return size.QuadPart;
}

void TFileStream::Seek(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(FImpl->Handle.Get(), to, nullptr, FILE_BEGIN))
    throw EReadError("Stream seek error in file \"" + FPath + "\". " + SystemErrorText(GetLastError()));
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // In a 64-bit build count can exceed a DWORD, and the cast alone would drop its high bits. A
    // 2.5 GiB request asks for 1 GiB, 1 GiB and then 0.5 GiB if each transfer is filled.
    DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD got = 0;
    if (!ReadFile(FImpl->Handle.Get(), out + done, want, &got, nullptr))
      throw EReadError("Stream read error in file \"" + FPath + "\". " + SystemErrorText(GetLastError()));
    // A successful ReadFile with zero bytes marks the end of the file, so the caller gets a short
    // count and no exception.
    if (got == 0) break;
    done += got;
  }
  return done;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD put = 0;
    // put == 0 must leave the loop too, because done would never advance.
    if (!WriteFile(FImpl->Handle.Get(), in + done, want, &put, nullptr) || put == 0)
      throw EWriteError("Stream write error in file \"" + FPath + "\". " + SystemErrorText(GetLastError()));
    done += put;
  }
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it is ruled out
  // before the bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolder(const std::string& path) {
  std::wstring wide = Widen(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return;
  // Kept before GetFileAttributesW can replace it. The attributes tell an existing folder, which
  // is accepted, from a file of the same name, which is an error.
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return;
  throw EFCreateError("Cannot create folder \"" + path + "\". " + SystemErrorText(error));
}

// Widen builds a string and may throw; letting that escape a noexcept function would end the
// program, so it becomes a plain false.
bool RemoveFile(const std::string& path) noexcept {
  try {
    return DeleteFileW(Widen(path).c_str()) != 0;
  } catch (...) {
    return false;
  }
}

}  // namespace sv
