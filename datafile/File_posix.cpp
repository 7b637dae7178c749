/*
 * Implements the file stream and the path helpers on POSIX descriptors. The factory functions get
 * a descriptor from OpenFd, store it in a TImpl and hand that to the stream, which closes it when
 * destroyed. Read and Write continue from the descriptor's own position, so a caller that needs a
 * given offset must call Seek first. Failures throw with the path and the system's error text,
 * except in FileExists and RemoveFile, which answer with a bool.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datafile/DataFile.h"

namespace sv {

struct TFileStream::TImpl {
  // -1 means nothing to close; 0 is a valid descriptor, hence the >= 0 test below.
  int Fd = -1;
  ~TImpl() {
    if (Fd >= 0) close(Fd);
  }
};

namespace {

std::string ErrorText(int code) {
  return std::strerror(code);
}

int OpenFd(const std::string& path, int flags, bool create) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno is turned into text first, because building the message could overwrite it.
    std::string text = ErrorText(errno);
    if (create) throw EFCreateError("Cannot create file \"" + path + "\". " + text);
    throw EFOpenError("Cannot open file \"" + path + "\". " + text);
  }
  return fd;
}

}  // namespace

TFileStream::TFileStream(std::string path, std::unique_ptr<TImpl> impl)
    : FPath(std::move(path)), FImpl(std::move(impl)) {}
// A move leaves the source without a TImpl, so it may then only be destroyed or assigned to.
TFileStream::TFileStream(TFileStream&&) noexcept = default;
TFileStream& TFileStream::operator=(TFileStream&&) noexcept = default;
TFileStream::~TFileStream() = default;

TFileStream TFileStream::OpenRead(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  impl->Fd = OpenFd(path, O_RDONLY, false);
  // A directory opens read-only on posix but is no file to read.
  struct stat info;
  // Throwing here destroys impl, which closes the descriptor just opened.
  if (fstat(impl->Fd, &info) == 0 && S_ISDIR(info.st_mode))
    throw EFOpenError("Cannot open file \"" + path + "\". " + ErrorText(EISDIR));
  return TFileStream(path, std::move(impl));
}

TFileStream TFileStream::OpenReadExclusive(const std::string& path) {
  return OpenRead(path);
}

TFileStream TFileStream::OpenReadWrite(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  impl->Fd = OpenFd(path, O_RDWR, false);
  return TFileStream(path, std::move(impl));
}

TFileStream TFileStream::Create(const std::string& path) {
  auto impl = std::make_unique<TImpl>();
  impl->Fd = OpenFd(path, O_RDWR | O_CREAT | O_TRUNC, true);
  return TFileStream(path, std::move(impl));
}

std::int64_t TFileStream::Size() const {
  struct stat info;
  if (fstat(FImpl->Fd, &info) != 0)
    throw EReadError("Stream read error in file \"" + FPath + "\". " + ErrorText(errno));
  return static_cast<std::int64_t>(info.st_size);
}

void TFileStream::Seek(std::int64_t offset) {
  if (lseek(FImpl->Fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    throw EReadError("Stream seek error in file \"" + FPath + "\". " + ErrorText(errno));
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  // One read may deliver less than asked, so the loop goes on until count is met or the file ends.
  // With 60 bytes left and 100 wanted, the result is 60.
  while (done < count) {
    ssize_t n = read(FImpl->Fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error in file \"" + FPath + "\". " + ErrorText(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(FImpl->Fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing is reported as a full disk; retrying it could loop forever.
    if (n <= 0)
      throw EWriteError("Stream write error in file \"" + FPath + "\". " + ErrorText(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) noexcept {
  return unlink(path.c_str()) == 0;
}

void CreateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return;
  // Saved before stat, which may overwrite errno. A folder that already exists counts as success,
  // while a plain file of that name still fails with EEXIST.
  int error = errno;
  struct stat info;
  if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  throw EFCreateError("Cannot create folder \"" + path + "\". " + ErrorText(error));
}

}  // namespace sv
