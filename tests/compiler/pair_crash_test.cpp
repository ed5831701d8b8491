// Crash consistency of a compile: whatever step a compile stops at, the
// compiled file and FILE.tokens on disk are the old pair, the new pair, or
// a pair that every reader (check, dump, parse) refuses.
//
// Three ways of stopping it: a failure injected into each file operation in
// turn (the compile must fail, leave the old pair unless the renames had
// begun, and leave no temporary file); the process ended at each operation
// in turn, before it runs (as a crash would); and kill -9 of the real tool
// at random moments. After a stop, the next compile must remove what the
// stopped one left and write a whole pair.
//
// The in-process stops drive the compiler's code directly (its static parts,
// runCompile), whose table of file operations a test may swap; the shared
// library keeps its own copy of that table hidden and exports no way in.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "file_methods.h"

namespace synlib {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file, "<none>" when nothing stands there, "<folder>" for
// a folder.
std::string contentOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "<none>";
  if (S_ISDIR(info.st_mode)) return "<folder>";
  return readText(path);
}

// The two files as they stand; a missing one reads as "<none>".
struct Pair {
  std::string compiled, tokens;
  bool operator==(const Pair& o) const { return compiled == o.compiled && tokens == o.tokens; }
};

enum class Outcome { kOld, kNew, kRefused, kWrong };
const char* nameOf(Outcome o) {
  static const char* const kNames[] = {"old pair", "new pair", "refused", "WRONG"};
  return kNames[static_cast<int>(o)];
}

class PairCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/synlib-pair-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    file = folder + "/calc.syn";
    fileMethods = kSystemFileMethods;
    oldPair = compileTo(kOldGrammar);
    newPair = compileTo(kNewGrammar);
    ASSERT_FALSE(oldPair.compiled == newPair.compiled);
    ASSERT_FALSE(oldPair.tokens == newPair.tokens);
    restoreOldPair();
  }

  void TearDown() override {
    fileMethods = kSystemFileMethods;
    std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  Pair current() const {
    Pair p;
    p.compiled = contentOf(file);
    p.tokens = contentOf(file + ".tokens");
    return p;
  }

  int compile(const char* grammar, std::string* messages = nullptr) {
    CompileOptions options;
    options.grammar = grammar;
    options.output = file;
    std::ostringstream out, err;
    int status = runCompile(options, out, err);
    if (messages != nullptr) *messages = err.str();
    return status;
  }

  Pair compileTo(const char* grammar) {
    std::string messages;
    EXPECT_EQ(compile(grammar, &messages), 0) << messages;
    return current();
  }

  // Every command that reads the pair, each of which must refuse it.
  bool everyReaderRefuses() const {
    std::ostringstream out, err;
    std::istringstream in("1;");
    if (runCheck(file, "", out, err) != 1) return false;
    if (runDump(file, DumpFormat::kText, out, err) != 1) return false;
    ParseCommandOptions parse;
    parse.grammar = file;
    return static_cast<int>(parseInput(parse, in, out, err)) == 1;
  }

  Outcome judge() const {
    Pair now = current();
    if (now == oldPair) return Outcome::kOld;
    if (now == newPair) return Outcome::kNew;
    return everyReaderRefuses() ? Outcome::kRefused : Outcome::kWrong;
  }

  // The names in the folder besides the pair and the lock.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    std::string why;
    fileMethods.list(file.c_str(), &names, &why);
    std::vector<std::string> out;
    for (const std::string& n : names)
      if (n != "." && n != ".." && n != "calc.syn" && n != "calc.syn.tokens" &&
          n != "calc.syn.lock")
        out.push_back(n);
    return out;
  }

  // Starts the real tool compiling `grammar` to the file.
  pid_t startTool(const char* grammar) const {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      execl(SYNLIB_TOOL, SYNLIB_TOOL, "compile", grammar, "-o", file.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  }

  // Puts the old pair back by a compile of the real tool (cheap under a
  // memory checker, which doesn't follow it), which must also clear away
  // what a stopped compile left.
  void restoreOldPair() {
    fileMethods = kSystemFileMethods;
    pid_t child = startTool(kOldGrammar);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(current(), oldPair);
    ASSERT_TRUE(leftovers().empty()) << leftovers()[0];
  }

  static constexpr const char* kOldGrammar = CALC_GRAMMAR;
  static constexpr const char* kNewGrammar = JSON_GRAMMAR;
  std::string folder, file;
  Pair oldPair, newPair;
};

// --- Stopping the compile at its nth file operation ---

enum class Stop { kNone, kFail, kExit };
Stop stopMode = Stop::kNone;
int stopAt = 0;  // 1-based step
int steps = 0;
std::vector<std::string> stepNames;

// Counts a step; answers true when it is to fail. Ends the process before
// the step when it is to stop there.
bool reach(const char* name) {
  ++steps;
  stepNames.push_back(name);
  if (steps != stopAt) return false;
  if (stopMode == Stop::kExit) _exit(0);
  return stopMode == Stop::kFail;
}

bool injected(std::string* why) {
  *why = "injected failure";
  return false;
}

FileHandle injectedHandle(std::string* why) {
  *why = "injected failure";
  return kNoFile;
}

const FileMethods kCountingMethods = {
    [](const char* p, PathKind* k, unsigned* m, std::string* w) {
      return reach("inspect") ? injected(w) : kSystemFileMethods.inspect(p, k, m, w);
    },
    [](const char* p, std::string* w) {
      return reach("lock") ? injectedHandle(w) : kSystemFileMethods.lock(p, w);
    },
    [](const char* p, unsigned m, bool* t, std::string* w) {
      *t = false;
      return reach("create") ? injectedHandle(w) : kSystemFileMethods.create(p, m, t, w);
    },
    [](const char* p, std::string* w) {
      return reach("open") ? injectedHandle(w) : kSystemFileMethods.open(p, w);
    },
    [](FileHandle f, std::string* b, std::string* w) {
      return reach("read") ? injected(w) : kSystemFileMethods.read(f, b, w);
    },
    [](FileHandle f, const void* d, std::size_t s, std::string* w) {
      return reach("write") ? injected(w) : kSystemFileMethods.write(f, d, s, w);
    },
    [](FileHandle f, std::string* w) {
      return reach("sync") ? injected(w) : kSystemFileMethods.sync(f, w);
    },
    // A close that fails has still given the handle back.
    [](FileHandle f, std::string* w) {
      bool fail = reach("close");
      bool closed = kSystemFileMethods.close(f, w);
      return fail ? injected(w) : closed;
    },
    [](const char* f, const char* t, std::string* w) {
      return reach("rename") ? injected(w) : kSystemFileMethods.rename(f, t, w);
    },
    [](const char* p, std::string* w) {
      return reach("remove") ? injected(w) : kSystemFileMethods.remove(p, w);
    },
    [](const char* p, std::string* w) {
      return reach("syncFolder") ? injected(w) : kSystemFileMethods.syncFolder(p, w);
    },
    [](const char* p, std::vector<std::string>* n, std::string* w) {
      return reach("list") ? injected(w) : kSystemFileMethods.list(p, n, w);
    },
    [](const char* p, std::string* w) {
      return reach("writeImage") ? injected(w) : kSystemFileMethods.writeImage(p, w);
    },
};

void countFrom(Stop mode, int at) {
  stopMode = mode;
  stopAt = at;
  steps = 0;
  stepNames.clear();
  fileMethods = kCountingMethods;
}

TEST_F(PairCrash, FailureAtEachStepKeepsTheOldPairAndNoTemporaryFile) {
  countFrom(Stop::kNone, 0);
  ASSERT_EQ(compile(kNewGrammar), 0);
  const int total = steps;
  const std::vector<std::string> names = stepNames;
  restoreOldPair();
  std::map<Outcome, int> outcomes;
  bool renamed = false;
  for (int k = 1; k <= total; ++k) {
    countFrom(Stop::kFail, k);
    std::string messages;
    int status = compile(kNewGrammar, &messages);
    fileMethods = kSystemFileMethods;
    Outcome outcome = judge();
    ++outcomes[outcome];
    SCOPED_TRACE("step " + std::to_string(k) + " (" + names[k - 1] + ")");
    if (status == 0) {
      // Failures that don't touch the pair: the listing of stale
      // temporaries, and the lock's close once the pair is whole.
      EXPECT_TRUE(names[k - 1] == "list" || k == total) << messages;
      EXPECT_EQ(outcome, Outcome::kNew) << nameOf(outcome);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(messages.rfind(file + ": ", 0), 0u) << messages;
      EXPECT_NE(messages.find(": injected failure"), std::string::npos) << messages;
      // Before the first rename nothing of the old pair may change; after
      // it, a refused pair or (the folder sync failing) the new one.
      if (!renamed)
        EXPECT_EQ(outcome, Outcome::kOld) << nameOf(outcome);
      else
        EXPECT_TRUE(outcome == Outcome::kRefused || outcome == Outcome::kNew) << nameOf(outcome);
    }
    if (names[k - 1] == "rename" && !renamed) {
      renamed = true;
    }
    if (names[k - 1] != "remove") {
      EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
    }
    restoreOldPair();
  }
  EXPECT_GE(total, 15);
  EXPECT_EQ(outcomes[Outcome::kWrong], 0);
  std::printf("failure injected at each of %d steps: %d old pair, %d new pair, %d refused\n", total,
              outcomes[Outcome::kOld], outcomes[Outcome::kNew], outcomes[Outcome::kRefused]);
}

TEST_F(PairCrash, ExitAtEachStepLeavesOldNewOrRefused) {
  countFrom(Stop::kNone, 0);
  ASSERT_EQ(compile(kNewGrammar), 0);
  const int total = steps;
  const std::vector<std::string> names = stepNames;
  restoreOldPair();
  std::map<Outcome, int> outcomes;
  for (int k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE("exit before step " + std::to_string(k) +
                 (k <= total ? " (" + names[k - 1] + ")" : std::string(" (after the last)")));
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      countFrom(Stop::kExit, k);
      compile(kNewGrammar);
      _exit(k <= total ? 99 : 0);  // a stop that was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Outcome outcome = judge();
    ++outcomes[outcome];
    EXPECT_NE(outcome, Outcome::kWrong);
    restoreOldPair();
  }
  std::printf("exit at each of %d steps: %d old pair, %d new pair, %d refused\n", total + 1,
              outcomes[Outcome::kOld], outcomes[Outcome::kNew], outcomes[Outcome::kRefused]);
}

// The real tool, killed with SIGKILL at random moments of its compile (a
// fixed seed, moments spread over the time a whole compile takes).
TEST_F(PairCrash, KillAtRandomMomentsLeavesOldNewOrRefused) {
  auto start = [&] { return startTool(kNewGrammar); };
  // The time of a whole compile, the shortest of a few.
  std::chrono::microseconds whole = std::chrono::seconds(10);
  for (int i = 0; i < 3; ++i) {
    restoreOldPair();
    auto begin = std::chrono::steady_clock::now();
    pid_t child = start();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - begin));
  }
  std::mt19937 random(20261218);
  // Half the moments anywhere in the compile, half in its last fifth,
  // where the files are written (reading and analysis come first).
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto moment = [&](int kill) {
    double at = kill % 2 == 0 ? unit(random) : 0.8 + 0.2 * unit(random);
    return static_cast<long>(at * static_cast<double>(whole.count()));
  };
  constexpr int kKills = 200;
  std::map<Outcome, int> outcomes;
  int finished = 0;
  for (int i = 0; i < kKills; ++i) {
    restoreOldPair();
    long wait = moment(i);
    pid_t child = start();
    ASSERT_GT(child, 0);
    timespec pause{0, wait * 1000};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      ++finished;
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    Outcome outcome = judge();
    ++outcomes[outcome];
    EXPECT_NE(outcome, Outcome::kWrong) << "kill " << i << " after " << wait << " us";
  }
  restoreOldPair();
  std::printf(
      "%d kills within %ld us (%d after the compile had ended): %d old pair, %d new pair, %d "
      "refused\n",
      kKills, static_cast<long>(whole.count()), finished, outcomes[Outcome::kOld],
      outcomes[Outcome::kNew], outcomes[Outcome::kRefused]);
}

// Compiles to one file at once take turns: each success is a whole pair,
// and so is what stands at the end.
TEST_F(PairCrash, ConcurrentCompilesLeaveAWholePair) {
  constexpr int kCompilers = 8;
  constexpr int kRounds = 5;
  std::vector<pid_t> children;
  for (int c = 0; c < kCompilers; ++c) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int r = 0; r < kRounds; ++r)
        if (compile(((c + r) % 2) ? kNewGrammar : kOldGrammar) != 0) _exit(1);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Outcome outcome = judge();
  EXPECT_TRUE(outcome == Outcome::kOld || outcome == Outcome::kNew) << nameOf(outcome);
  EXPECT_TRUE(leftovers().empty());
}

// --- What a compile replaces, and what it refuses to ---

using PairWrite = PairCrash;

unsigned modeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(PairWrite, KeepsTheModeOfTheFilesItReplaces) {
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(chmod((file + ".tokens").c_str(), 0640), 0);
  ASSERT_EQ(compile(kNewGrammar), 0);
  EXPECT_EQ(current(), newPair);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file + ".tokens"), 0640u);
}

// A link standing at FILE.tokens is replaced; the file it names is not
// written through it.
TEST_F(PairWrite, ReplacesALinkNotTheFileItNames) {
  const std::string victim = folder + "/victim";
  { std::ofstream(victim) << "keep me"; }
  ASSERT_EQ(std::remove((file + ".tokens").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (file + ".tokens").c_str()), 0);
  ASSERT_EQ(compile(kNewGrammar), 0);
  EXPECT_EQ(readText(victim), "keep me");
  EXPECT_EQ(current(), newPair);
}

TEST_F(PairWrite, RefusesAFolderStandingAtEitherName) {
  for (const std::string& name : {file, file + ".tokens"}) {
    SCOPED_TRACE(name);
    restoreOldPair();
    ASSERT_EQ(std::remove(name.c_str()), 0);
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    Pair before = current();
    std::string messages;
    EXPECT_EQ(compile(kNewGrammar, &messages), 1);
    const std::string what = name == file ? std::string("it") : name;
    EXPECT_EQ(messages, file + ": cannot replace " + what + ": it is a folder\n");
    EXPECT_EQ(current(), before);
    struct stat info;
    EXPECT_TRUE(lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    ASSERT_EQ(rmdir(name.c_str()), 0);
  }
}

// A compile that fails says why in the system's words.
TEST_F(PairWrite, NamesTheCauseOfAFailure) {
  struct Case {
    std::string output;
    std::string cause;
  };
  const Case cases[] = {
      {folder + "/no_such_folder/out.syn", "No such file or directory"},
      {folder + "/" + std::string(300, 'n') + ".syn", "File name too long"},
  };
  for (const Case& c : cases) {
    CompileOptions options;
    options.grammar = kNewGrammar;
    options.output = c.output;
    std::ostringstream out, err;
    EXPECT_EQ(runCompile(options, out, err), 1);
    EXPECT_EQ(err.str().rfind(c.output + ": ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(": " + c.cause + "\n"), std::string::npos) << err.str();
  }
  // A full disk, as the write reports it.
  fileMethods.write = [](FileHandle, const void*, std::size_t, std::string* why) {
    *why = std::strerror(ENOSPC);
    return false;
  };
  std::string messages;
  EXPECT_EQ(compile(kNewGrammar, &messages), 1);
  EXPECT_EQ(messages, file + ": cannot write " + file + ".tokens: No space left on device\n");
  EXPECT_EQ(current(), oldPair);
  EXPECT_TRUE(leftovers().empty());
}

// On a full and on a read-only file system (a small tmpfs mounted in a
// mount namespace of a child process, so nothing outlives it): the
// compile fails with the system's words for it, and the old pair stays.
TEST_F(PairWrite, NamesTheCauseOnAFullOrReadOnlyDisk) {
  const std::string disk = folder + "/disk";
  const std::string report = folder + "/report";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    file = disk + "/calc.syn";
    std::ofstream out(report, std::ios::binary);
    std::string messages;
    out << "old " << compile(kOldGrammar, &messages) << "\n";
    const Pair before = current();
    {
      // Fill the disk to its last byte.
      std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb");
      std::string block(4096, 'x');
      while (filler != nullptr &&
             std::fwrite(block.data(), 1, block.size(), filler) == block.size())
        if (std::fflush(filler) != 0) break;
      if (filler != nullptr) std::fclose(filler);
    }
    int status = compile(kNewGrammar, &messages);
    out << "full " << status << " " << (current() == before) << " " << messages;
    std::remove((disk + "/filler").c_str());
    std::vector<std::string> names;
    std::string why;
    fileMethods.list(file.c_str(), &names, &why);
    out << "left " << names.size() << "\n";
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(78);
    status = compile(kNewGrammar, &messages);
    out << "readonly " << status << " " << (current() == before) << " " << messages;
    out.close();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for a small file system here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string text = readText(report);
  const std::string f = disk + "/calc.syn";
  EXPECT_NE(text.find("old 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("full 1 1 " + f + ": cannot write it: No space left on device\n"),
            std::string::npos)
      << text;
  // ".", "..", the pair and the lock: no temporary file.
  EXPECT_NE(text.find("left 5\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("readonly 1 1 " + f + ": cannot lock " + f + ".lock: Read-only file system\n"),
      std::string::npos)
      << text;
}

// Every reader refuses a mixed pair, naming both files; check and parse
// compare each literal with the text its terminal's name gives.
TEST_F(PairWrite, ReadersRefuseAMixedOrAlteredPair) {
  { std::ofstream(file + ".tokens", std::ios::binary) << newPair.tokens; }
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(file, "", out, err), 1);
  EXPECT_NE(err.str().find(file + ".tokens was written with another compiled file than " + file),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(everyReaderRefuses());

  // A folder where FILE.tokens should be: refused, not read.
  ASSERT_EQ(std::remove((file + ".tokens").c_str()), 0);
  ASSERT_EQ(mkdir((file + ".tokens").c_str(), 0755), 0);
  err.str("");
  EXPECT_EQ(runCheck(file, "", out, err), 1);
  EXPECT_EQ(err.str(), file + ".tokens: is a folder, not a file\n");
  EXPECT_TRUE(everyReaderRefuses());
  ASSERT_EQ(rmdir((file + ".tokens").c_str()), 0);

  // The old format, which had no digest.
  std::string old = oldPair.tokens;
  old.replace(0, old.find('\n', old.find('\n') + 1) + 1, "synlib-tokens 1\n");
  { std::ofstream(file + ".tokens", std::ios::binary) << old; }
  err.str("");
  EXPECT_EQ(runCheck(file, "", out, err), 1);
  EXPECT_NE(err.str().find("written by an older synlib"), std::string::npos) << err.str();
  EXPECT_TRUE(everyReaderRefuses());

  // + and - swapped by hand, with the digest left as it was.
  std::string swapped = oldPair.tokens;
  std::size_t plus = swapped.find("literal 5 \"+\"");
  std::size_t minus = swapped.find("literal 6 \"-\"");
  ASSERT_NE(plus, std::string::npos);
  ASSERT_NE(minus, std::string::npos);
  swapped[plus + 11] = '-';
  swapped[minus + 11] = '+';
  { std::ofstream(file + ".tokens", std::ios::binary) << swapped; }
  err.str("");
  EXPECT_EQ(runCheck(file, "", out, err), 1);
  EXPECT_NE(err.str().find("the scanner's literal 5 is \"-\", the grammar's terminal \"+\""),
            std::string::npos)
      << err.str();
  ParseCommandOptions parse;
  parse.grammar = file;
  std::istringstream in("1+2;");
  EXPECT_EQ(static_cast<int>(parseInput(parse, in, out, err)), 1);
}

}  // namespace
}  // namespace synlib
