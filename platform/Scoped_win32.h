// Owners for Win32 handles: each releases its handle exactly once.
#pragma once

#include <windows.h>

#include <utility>

namespace sv {

// Owns one handle, with TTraits naming the value that means none and the call that closes the
// rest. Moves and Release leave that value behind, so the destructor closes nothing for a handle
// that has gone elsewhere.
template <typename THandle, typename TTraits>
class TScoped {
 public:
  TScoped() = default;
  explicit TScoped(THandle handle) : FHandle(handle) {}
  TScoped(const TScoped&) = delete;
  TScoped& operator=(const TScoped&) = delete;
  TScoped(TScoped&& other) noexcept : FHandle(std::exchange(other.FHandle, TTraits::Invalid())) {}
  TScoped& operator=(TScoped&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FHandle, TTraits::Invalid()));
    return *this;
  }
  ~TScoped() { Reset(); }

  THandle Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != TTraits::Invalid(); }
  THandle Release() { return std::exchange(FHandle, TTraits::Invalid()); }
  // The new handle must differ from the held one, which is closed before the new one is stored.
  void Reset(THandle handle = TTraits::Invalid()) {
    if (FHandle != TTraits::Invalid()) TTraits::Close(FHandle);
    FHandle = handle;
  }

 private:
  THandle FHandle = TTraits::Invalid();
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so files need their own empty
// value although both kinds close with CloseHandle.
struct TFileHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct TKernelHandleTraits {
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct TLibraryTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
struct TGdiObjectTraits {
  static HGDIOBJ Invalid() { return nullptr; }
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
// For DCs from CreateCompatibleDC, which DeleteDC ends; a DC from GetDC must go back through
// ReleaseDC, as TScopedWindowDC does.
struct TMemoryDCTraits {
  static HDC Invalid() { return nullptr; }
  static void Close(HDC h) { DeleteDC(h); }
};
struct TRegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};

using TScopedFile = TScoped<HANDLE, TFileHandleTraits>;
using TScopedHandle = TScoped<HANDLE, TKernelHandleTraits>;
using TScopedLibrary = TScoped<HMODULE, TLibraryTraits>;
using TScopedGdiObject = TScoped<HGDIOBJ, TGdiObjectTraits>;
using TScopedMemoryDC = TScoped<HDC, TMemoryDCTraits>;
using TScopedRegKey = TScoped<HKEY, TRegKeyTraits>;

// A window's DC from GetDC, given back with ReleaseDC.
class TScopedWindowDC {
 public:
  explicit TScopedWindowDC(HWND window) : FWindow(window), FDC(GetDC(window)) {}
  TScopedWindowDC(const TScopedWindowDC&) = delete;
  TScopedWindowDC& operator=(const TScopedWindowDC&) = delete;
  TScopedWindowDC(TScopedWindowDC&& other) noexcept
      : FWindow(other.FWindow), FDC(std::exchange(other.FDC, nullptr)) {}
  ~TScopedWindowDC() { Reset(); }
  HDC Get() const { return FDC; }
  // Gives the DC back now.
  void Reset() {
    // Nulls FDC while passing it on, so an explicit Reset followed by the destructor gives the DC
    // back once.
    if (FDC) ReleaseDC(FWindow, std::exchange(FDC, nullptr));
  }

 private:
  HWND FWindow;
  HDC FDC;
};

// An object selected into a DC for a while: the DC's previous object goes back
// in when this goes. False when the selection failed (nothing to put back).
class TScopedSelection {
 public:
  TScopedSelection(HDC dc, HGDIOBJ object) : FDC(dc), FPrevious(SelectObject(dc, object)) {}
  TScopedSelection(const TScopedSelection&) = delete;
  TScopedSelection& operator=(const TScopedSelection&) = delete;
  ~TScopedSelection() {
    // Must run before the DC is released or the selected object deleted: GDI cannot delete an
    // object still selected into a DC.
    if (*this) SelectObject(FDC, FPrevious);
  }
  // SelectObject returns null on failure, or HGDI_ERROR when the object is a region; neither may
  // be selected back.
  explicit operator bool() const { return FPrevious && FPrevious != HGDI_ERROR; }

 private:
  HDC FDC;
  HGDIOBJ FPrevious;
};

}  // namespace sv
