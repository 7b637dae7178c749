// Everything the full-screen form needs from its window and the system. The
// Win32 form implements it; the native tests use a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fullscreen/SaverThreadControl.h"

namespace sv {

// A registry value as stored, before the password check interprets it.
struct TRegistryValue {
  enum TKind { rkMissing, rkInteger, rkString, rkOther };
  TKind Kind = rkMissing;
  std::int64_t Integer = 0;  // rkInteger: REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_QWORD, short REG_BINARY
  std::string Text;          // rkString: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ, up to its first NUL
};

// The "Control Panel\desktop" key of the current user as the password check reads it.
struct TDesktopPasswordSetting {
  bool KeyOpened = false;  // false: the key does not exist or cannot be opened
  TRegistryValue ScreenSaveUsePassword;
};

// A loaded password library; unloaded when destroyed.
class IPasswordLibrary {
 public:
  virtual ~IPasswordLibrary() = default;
  // Calls "VerifyScreenSavePwd" with the form's window; nullopt when the
  // library has no such export.
  virtual std::optional<bool> VerifyScreenSavePwd() = 0;
};

class IFullScreenHost {
 public:
  virtual ~IFullScreenHost() = default;

  virtual std::string DataFilePath() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Ends the process with that exit code. The real host never returns; a fake
  // does, and the form then returns from the handler at once.
  virtual void EndProcess(int exitCode) = 0;

  // The rectangle that covers every monitor (SM_XVIRTUALSCREEN .. SM_CYVIRTUALSCREEN), in desktop
  // coordinates: the primary monitor's top left corner is (0, 0), so it may start at negative ones.
  // On a desk of one monitor, (0, 0, screen width, screen height).
  virtual TFormRect VirtualScreen() = 0;
  virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
  virtual std::int32_t FormWidth() = 0;
  virtual std::int32_t FormHeight() = 0;
  // Takes the window off the screen at once; the window and its canvas stay.
  virtual void Hide() = 0;
  // The form layer's Close: runs FormClose and lets the message loop end
  // after the messages already waiting.
  virtual void Close() = 0;

  // SPI_SETSCREENSAVERRUNNING.
  virtual void SetScreenSaverRunning(bool running) = 0;
  // ShowCursor: raises (true) or lowers (false) the display count by one.
  virtual void ShowCursor(bool show) = 0;

  // The slide show on the form's canvas over `rect`, already drawing: one saver
  // thread a monitor, each laid out for its own monitor's size. Throws the data
  // file's errors when it cannot be constructed.
  virtual std::shared_ptr<ISaverThreadControl> StartSaverThread(const TFormRect& rect) = 0;

  // The background sound's steps; they report their own errors.
  virtual void SoundFormCreateSteps(const std::string& dataFile) = 0;
  virtual void SoundFormShowSteps(const std::string& dataFile) = 0;
  virtual void SoundFormCloseSteps() = 0;

  virtual TDesktopPasswordSetting ReadDesktopPasswordSetting() = 0;
  // GetSystemDirectory; empty when it fails.
  virtual std::string SystemDirectory() = 0;
  // The library at that path, or nullptr when it cannot be loaded.
  virtual std::unique_ptr<IPasswordLibrary> LoadPasswordLibrary(const std::string& path) = 0;
};

}  // namespace sv
