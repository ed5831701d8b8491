// Reading a whole file that the tool was given: a compiled grammar, its
// scanner definitions, a grammar text or an input. What stands at the path
// is checked before anything is read, so that a folder, a device or a file
// larger than this machine can hold gives a message, never a hang or an
// abort. The system calls it makes are those of file_access.h.
#ifndef SYNLIB_PARSER_FILE_READING_H
#define SYNLIB_PARSER_FILE_READING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace synlib {

// Reads the regular file `path` into `bytes`. False with `*why` when it
// can't: "cannot read the file: No such file or directory", "is a folder,
// not a file", "is not a regular file", "too large for this machine
// (N bytes)", "out of memory"; `bytes` is then empty, and `*missing`
// (when given) tells whether nothing at all stands at `path`.
bool readWholeFile(const std::string& path, std::string* bytes, std::string* why,
                   bool* missing = nullptr);

// A file's bytes for one pass from its start to its end (a parse): the
// regular file mapped read-only where the system maps it, else read whole
// (an empty file, one that the system can't map). What stands at the path
// is checked as readWholeFile checks it. Memory held for the bytes that
// the pass has left behind goes back to the system (release), so that it
// doesn't grow with the file; a mapping reads such bytes from the file
// again when they are read again. The bytes are those of the file's size
// at open, and the file must not change while they are read: a mapping
// shows a change, and faults where the file was shortened.
class InputFile {
 public:
  // Memory goes back in steps of at least this many bytes, which bounds
  // what a pass holds of the file and keeps the system calls few.
  static constexpr std::size_t kReleaseStep = std::size_t(1) << 18;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;  // one owner ends the mapping
  InputFile& operator=(const InputFile&) = delete;

  // Opens the file `path`. False with `*why` as readWholeFile gives it,
  // holding nothing then.
  bool open(const std::string& path, std::string* why);
  // The file's bytes, valid while this lives.
  std::string_view bytes() const;
  bool isMapped() const { return view != nullptr; }
  // Tells that the pass reads no byte before `offset` again: the memory of
  // the whole pages before it may go back to the system. Reading those
  // bytes later still gives them. Nothing changes for a file read whole.
  void release(std::size_t offset);

 private:
  const char* view = nullptr;  // the mapping, or null
  std::size_t size = 0;        // the mapping's bytes
  std::size_t released = 0;    // the mapping's bytes given back, whole pages
  std::size_t page = 0;
  std::string read;  // the bytes of a file that isn't mapped
};

}  // namespace synlib

#endif
