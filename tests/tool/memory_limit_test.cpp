// The tool under a small address-space limit: running out of memory is the
// message "out of memory" and status 1, never an abort. POSIX only (the
// limit is setrlimit's); not in sanitizer builds, whose shadow memory
// needs more address space than any such limit leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Runs the tool with `arguments` under an address-space limit of `bytes`;
// answers its exit status (-1 for a signal) and its standard error.
int runLimited(const std::vector<std::string>& arguments, rlim_t bytes, std::string* err) {
  const std::string errFile = testing::TempDir() + "memory_limit_err_" + std::to_string(getpid());
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (!freopen(errFile.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    std::vector<char*> argv{const_cast<char*>(SYNLIB_TOOL)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SYNLIB_TOOL, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(errFile);
  err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MemoryLimit, RunningOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds reserve more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "sanitizer builds reserve more address space than the limit";
#endif
#endif
  // Names of this process's own: test runs of other builds may share the folder.
  const std::string stem = testing::TempDir() + "memory_limit_" + std::to_string(getpid());
  const std::string compiled = stem + ".syn";
  std::string err;
  ASSERT_EQ(runLimited({"compile", CALC_GRAMMAR, "-o", compiled}, RLIM_INFINITY, &err), 0) << err;
  // 9 MB of expressions: a parse that prints their tree takes about 300 MB
  // (without a tree the parse keeps no tokens and stays within the limit).
  const std::string input = stem + ".calc";
  {
    std::ofstream out(input, std::ios::binary);
    for (int i = 0; i < 1500000; ++i) out << "1+2*3;";
  }
  EXPECT_EQ(runLimited({"parse", "--tree", compiled, input}, rlim_t{160} << 20, &err), 1);
  EXPECT_EQ(err, "synlib: out of memory\n");
  // Without the tree, the same parse succeeds under the same limit.
  EXPECT_EQ(runLimited({"parse", compiled, input}, rlim_t{160} << 20, &err), 0) << err;
  for (const std::string& f : {compiled, compiled + ".tokens", compiled + ".lock", input,
                               testing::TempDir() + "memory_limit_err_" + std::to_string(getpid())})
    std::remove(f.c_str());
}

}  // namespace
