// The compiler's file operations on POSIX systems.
#include "system_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace synlib {

namespace {

// strerror reads errno, so this has to run before another call can overwrite it. The constant
// false lets callers write `call == 0 || failed(why)`.
bool failed(std::string* why) {
  *why = std::strerror(errno);
  return false;
}

FileHandle failedHandle(std::string* why) {
  *why = std::strerror(errno);
  return kNoFile;
}

// The folder that holds `path`: what stands before its last slash.
std::string folderOf(const char* path) {
  // "src/a.g" gives "src", "/a.g" gives "/", and a bare "a.g" gives ".", the current folder.
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

}  // namespace

namespace systemfiles {

bool inspectPath(const char* path, PathKind* kind, unsigned* mode, std::string* why) {
  struct stat info;
  *mode = kDefaultMode;
  // lstat does not follow a symbolic link, so a link is reported as kLink and not as the kind of
  // its target.
  if (lstat(path, &info) != 0) {
    // A missing path is an answer and not a failure: the call returns true with kMissing. After
    // other errors *kind is left untouched.
    if (errno != ENOENT) return failed(why);
    *kind = PathKind::kMissing;
    return true;
  }
  if (S_ISREG(info.st_mode)) {
    *kind = PathKind::kFile;
    *mode = info.st_mode & 07777;
  } else if (S_ISLNK(info.st_mode)) {
    *kind = PathKind::kLink;
  } else if (S_ISDIR(info.st_mode)) {
    *kind = PathKind::kFolder;
  } else {
    *kind = PathKind::kOther;
  }
  return true;
}

FileHandle lockPath(const char* path, std::string* why) {
  // Without O_EXCL an existing file is opened as it is and a missing one is created. O_NOFOLLOW
  // makes the open fail when the last component is a symbolic link.
  int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return failedHandle(why);
  int status;
  // flock waits until the lock is free; a signal can end the wait early with EINTR, which calls
  // for another try. The lock lasts while the descriptor stays open.
  do {
    status = flock(fd, LOCK_EX);
  } while (status != 0 && errno == EINTR);
  if (status != 0) {
    // The message is taken before close, which could change errno.
    FileHandle none = failedHandle(why);
    ::close(fd);
    return none;
  }
  return fd;
}

FileHandle createFile(const char* path, unsigned mode, bool* taken, std::string* why) {
  *taken = false;
  // O_EXCL makes the check for an existing name and the creation one atomic step; `taken` then
  // tells a name collision from the other failures.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *taken = errno == EEXIST;
    return failedHandle(why);
  }
  // The umask narrowed the new file's bits; the file it replaces keeps its own.
  if (mode != kDefaultMode && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // Message first, then cleanup: close and unlink may change errno. The unlink leaves no
    // half-prepared file behind.
    FileHandle none = failedHandle(why);
    ::close(fd);
    ::unlink(path);
    return none;
  }
  return fd;
}

FileHandle openFile(const char* path, std::string* why) {
  // Read-only, which is enough to sync, so that a file of mode 0400 can
  // be read back.
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? failedHandle(why) : fd;
}

bool readFile(FileHandle file, std::string* bytes, std::string* why) {
  int fd = static_cast<int>(file);
  bytes->clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // pread takes its own offset, so reading starts at byte 0 wherever the handle's position
    // stands, and leaves that position unmoved.
    ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed(why);
    }
    // Zero bytes mean the end of the file. A short read is no end: `at` advances by what arrived
    // and the loop goes on.
    if (got == 0) return true;
    bytes->append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

bool writeFile(FileHandle file, const void* data, std::size_t size, std::string* why) {
  const char* bytes = static_cast<const char*>(data);
  // write may accept less than it was offered: if it takes 4 of 10 bytes, the next round offers
  // the remaining 6. A size of 0 succeeds without a call.
  while (size > 0) {
    ssize_t put = ::write(static_cast<int>(file), bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed(why);
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool syncFile(FileHandle file, std::string* why) {
  return fsync(static_cast<int>(file)) == 0 || failed(why);
}

bool closeFile(FileHandle file, std::string* why) {
  return ::close(static_cast<int>(file)) == 0 || failed(why);
}

bool renameFile(const char* from, const char* to, std::string* why) {
  return ::rename(from, to) == 0 || failed(why);
}

bool removeFile(const char* path, std::string* why) { return ::unlink(path) == 0 || failed(why); }

bool syncFolder(const char* path, std::string* why) {
  // `path` names a file in the folder, not the folder itself. A rename changes the folder's
  // entries, so these need their own fsync.
  int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(why);
  bool synced = fsync(fd) == 0;
  // Some file systems keep no folder to sync (EINVAL): their renames are
  // as durable as they get.
  if (!synced && errno == EINVAL) synced = true;
  if (!synced) failed(why);
  ::close(fd);
  return synced;
}

bool listFolder(const char* path, std::vector<std::string>* names, std::string* why) {
  names->clear();
  DIR* folder = opendir(folderOf(path).c_str());
  if (folder == nullptr) return failed(why);
  // readdir returns null both at the end and on an error; errno, cleared beforehand, tells the two
  // apart. The names include "." and "..".
  errno = 0;
  while (const dirent* entry = readdir(folder)) names->push_back(entry->d_name);
  bool done = errno == 0;
  if (!done) failed(why);
  closedir(folder);
  return done;
}

}  // namespace systemfiles

const char* const kPathSeparators = "/";

}  // namespace synlib
