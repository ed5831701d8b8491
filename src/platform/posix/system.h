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

#endif
