#pragma once

// What the Windows files of the platform layer share among themselves: the
// system calls each file operation goes through (the fault seam consulted
// first: a planned fault fails the call as the system would, with the last
// error set), the reasons of Windows errors, and the names of paths. The
// rest of the program never calls these.

#include <cstdint>
#include <string>

#include "platform/platform_internal.h"
#include "platform/test_seams.h"
#include "platform/windows_api.h"

namespace talvenor::platform {

// A planned fault (see plannedFault) is an errno value in an error code of
// the application's own range (bit 29 set), so that it reads exactly as the
// same fault does on other systems.
inline constexpr DWORD kPlannedFaultBit = 0x20000000;

// The system's reason for a failure, as one line.
std::string systemReason(DWORD error);
// A Windows error becomes a failure in this one place.
[[noreturn]] void failWithError(const char* operation, const std::string& shown, DWORD error);

// Path bytes become a Windows name: as UTF-8 when they are valid UTF-8
// (a name typed on a modern system), else as code page 437 (a name made
// on the board, where every byte is a character).
std::wstring widePath(const std::string& path);
bool isSeparator(char c);
// The directory part of a path ("." for a bare name, "C:." for "C:NAME")
// and its last name.
std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);
std::string joinPath(const std::string& directory, const std::string& name);

inline HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Files are shared for reading, writing and deletion, so that another run
// or the board reading a file never blocks its replacement: exclusive use
// is the lock's business, as on every other system.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A failure the fault plan asks for: true, with the last error set.
bool faultPlanned(FileOperation operation);
HANDLE systemCreate(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0);
BOOL systemRead(HANDLE h, char* buffer, DWORD n, DWORD* got);
BOOL systemWrite(HANDLE h, const char* data, DWORD n, DWORD* put);
BOOL systemSync(HANDLE h);
// The handle is released even when the close fails.
BOOL systemClose(HANDLE h);
BOOL systemLock(HANDLE h);
// Deletes a file. A network drive may refuse for a moment to delete a file
// just closed, and a virus scanner may hold it: the delete is tried again
// for up to two seconds, as a move over the bulletin is. FALSE with the
// last error set when it stays refused.
BOOL removeWaitingForTheShare(const std::wstring& path);

// A regular file with the read-only attribute, which holds for every user.
bool isReadOnlyFile(const std::wstring& path);

}  // namespace talvenor::platform
