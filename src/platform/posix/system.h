// The Windows calls synlib makes, for systems that lack them. Each is a
// small function of our own with the Windows name, signature and meaning,
// so the library's code reads the same on every system. The Windows build
// includes win32/system.h, which takes the real ones from <windows.h>.
#ifndef SYNLIB_SRC_PLATFORM_SYSTEM_H
#define SYNLIB_SRC_PLATFORM_SYSTEM_H

#include "synlib/export.h"

typedef int BOOL;
typedef unsigned int DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef unsigned long ULONG_PTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define WINAPI
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_CONTINUE_SEARCH 0

// True for the letters A to Z (the system's single-byte rules; bytes from
// 0x80 on are no letters here).
BOOL IsCharUpperA(char ch);
// With a pointer whose high word is zero, Windows treats the argument as
// one character and answers its lower-case form in the low byte.
LPSTR CharLowerA(LPSTR textOrChar);

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[15];
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;
};
typedef LONG(WINAPI* PVECTORED_EXCEPTION_HANDLER)(EXCEPTION_POINTERS* info);

// Offers the exception to the installed vectored handlers, newest first (or
// first-installed first, as `first` asked). A handler answering
// EXCEPTION_CONTINUE_EXECUTION resumes the caller; when none does, the
// process stops with a message naming the code on standard error.
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);
// Exported so that tests (and hosts) can catch the library's software
// exceptions as they would on Windows. Answers a handle for removal.
SYNLIB_API PVOID AddVectoredExceptionHandler(ULONG_PTR first, PVECTORED_EXCEPTION_HANDLER handler);
SYNLIB_API ULONG_PTR RemoveVectoredExceptionHandler(PVOID handle);

// ---------------------------------------------------------------------------
// Module services: the entry routine's calls, the module's file name, the
// version-information calls and read-only file mapping.

typedef unsigned short WORD;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef UINT* PUINT;
typedef long LONG_PTR;
typedef ULONG_PTR SIZE_T;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Thread notifications never happen here; answers TRUE.
BOOL DisableThreadLibraryCalls(HMODULE module);
// The path of the file that holds `module` (any address inside a loaded
// object; null names the program), as a NUL-terminated text in `fileName`
// of `size` characters. Answers its length; a path that doesn't fit is cut
// to size - 1 characters and `size` is answered; 0 when `module` lies in no
// loaded object or `size` is 0.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The fixed part of a version-information block.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The version-information block of a file: an ELF file's section
// ".rsrc_version", or a PE file's version resource (type 16, name 1, its
// first language). GetFileVersionInfoSizeA answers the room that
// GetFileVersionInfoA needs for it, twice the block's length, since
// VerQueryValueA turns texts into single-byte ones in the second half; 0
// when the file has no sound block. `handle` is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Copies the block into `data`; FALSE when there is none or `size` is less
// than GetFileVersionInfoSizeA answered.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// In a buffer that GetFileVersionInfoA filled: "\" gives the fixed file info,
// "\StringFileInfo\<table>\<key>" a NUL-terminated single-byte text (keys
// compared without regard to ASCII case). `length` gets the value's size in
// bytes, or the text's length with its NUL. FALSE when there is no such
// value. Never reads outside the block.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT length);

#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x1
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x80
#define PAGE_READONLY 0x2
#define FILE_MAP_READ 0x4
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Read-only file mapping over open, fstat and mmap. Only what the version
// reader asks for is offered: GENERIC_READ and OPEN_EXISTING, a mapping of
// the whole file (sizes 0) and a view of all of it (offset and length 0);
// anything else fails. An empty file can't be mapped. Handles are closed
// with CloseHandle, views released with UnmapViewOfFile.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T length);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL CloseHandle(HANDLE handle);

// The length in bytes of `view`, the whole-file view of `mapping` over
// `file` that MapViewOfFile gave: every read through the view stays below
// it. (Also in win32/system.h.)
SIZE_T queryViewSize(HANDLE file, HANDLE mapping, LPCVOID view);

#endif
