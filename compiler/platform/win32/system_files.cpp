// The compiler's file operations on Windows.
#include "system_files.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/system_message.h"

namespace synlib {

namespace {

// GetLastError holds the code of the latest failing call on this thread, so this has to run before
// another system call replaces it.
bool failed(std::string* why) {
  *why = describeSystemError(GetLastError());
  return false;
}

FileHandle failedHandle(std::string* why) {
  *why = describeSystemError(GetLastError());
  return kNoFile;
}

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Translates the Windows failure value into the kNoFile that callers on both platforms test for.
FileHandle fileOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// The folder that holds `path`: what stands before its last separator.
std::string folderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  // Both separators count and the later one wins: in "a/b\c" the backslash ends the folder part.
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
  if (slash == nullptr) return ".";
  // The separator is kept, so "C:\x" gives the root "C:\" and not "C:", which Windows reads as the
  // drive's current folder.
  return std::string(path, slash + 1);
}

}  // namespace

namespace systemfiles {

bool inspectPath(const char* path, PathKind* kind, unsigned* mode, std::string* why) {
  *mode = kDefaultMode;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // The code is saved at once because it is tested and then described. A missing file and a
    // missing folder on the way both count as kMissing, with a true result; the reparse test comes
    // before the folder test because a link to a folder carries both attributes.
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      *why = describeSystemError(code);
      return false;
    }
    *kind = PathKind::kMissing;
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *kind = PathKind::kLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *kind = PathKind::kFolder;
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    *kind = PathKind::kOther;
  } else {
    *kind = PathKind::kFile;
  }
  return true;
}

FileHandle lockPath(const char* path, std::string* why) {
  // Full sharing lets a second process open the file too, so that it waits in LockFileEx instead
  // of failing here. OPEN_ALWAYS creates the file if it is missing, and
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target.
  HANDLE file = CreateFileA(
      path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failedHandle(why);
  // The zeroed OVERLAPPED starts the locked range at offset 0, and the two MAXDWORD halves extend
  // it over any real file size. Without LOCKFILE_FAIL_IMMEDIATELY the call waits for its turn.
  OVERLAPPED whole = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    // The message is taken before CloseHandle, which could replace the error code.
    FileHandle none = failedHandle(why);
    CloseHandle(file);
    return none;
  }
  return fileOf(file);
}

// Permission bits mean nothing here: a new file takes the folder's rights.
FileHandle createFile(const char* path, unsigned, bool* taken, std::string* why) {
  // CREATE_NEW fails when the name exists, which `taken` reports. A share mode of 0 keeps other
  // opens out until the handle is closed.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  *taken = file == INVALID_HANDLE_VALUE &&
           (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
  return file == INVALID_HANDLE_VALUE ? failedHandle(why) : fileOf(file);
}

FileHandle openFile(const char* path, std::string* why) {
  // Write access is requested because FlushFileBuffers, which syncFile calls, demands it.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return file == INVALID_HANDLE_VALUE ? failedHandle(why) : fileOf(file);
}

bool readFile(FileHandle file, std::string* bytes, std::string* why) {
  bytes->clear();
  // ReadFile works from the handle's position, so it is rewound first; afterwards the position
  // stands at the end of the file.
  if (SetFilePointer(handleOf(file), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return failed(why);
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), buffer, sizeof buffer, &got, nullptr)) return failed(why);
    // A successful read of zero bytes is the end of the file.
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

bool writeFile(FileHandle file, const void* data, std::size_t size, std::string* why) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // needs at least three calls.
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(handleOf(file), bytes, chunk, &put, nullptr)) return failed(why);
    bytes += put;
    size -= put;
  }
  return true;
}

bool syncFile(FileHandle file, std::string* why) {
  return FlushFileBuffers(handleOf(file)) != 0 || failed(why);
}

bool closeFile(FileHandle file, std::string* why) {
  return CloseHandle(handleOf(file)) != 0 || failed(why);
}

// Written through: the rename is on the disk when the call returns.
bool renameFile(const char* from, const char* to, std::string* why) {
  // An existing target is replaced. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
  // rather than becoming a copy.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         failed(why);
}

bool removeFile(const char* path, std::string* why) {
  return DeleteFileA(path) != 0 || failed(why);
}

// The renames were written through; a folder has nothing more to flush.
bool syncFolder(const char*, std::string*) { return true; }

bool listFolder(const char* path, std::vector<std::string>* names, std::string* why) {
  names->clear();
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folderOf(path) + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return failed(why);
  // FindFirstFileA has already filled in the first entry, so it is stored before the next is asked
  // for.
  do {
    names->push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  // FindNextFileA returns zero at the end and on an error alike; the error code tells them apart
  // and must be read before FindClose.
  bool done = GetLastError() == ERROR_NO_MORE_FILES;
  if (!done) failed(why);
  FindClose(search);
  return done;
}

}  // namespace systemfiles

const char* const kPathSeparators = "\\/";

}  // namespace synlib
