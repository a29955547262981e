// Runs a fault case in a child process: its own working directory, limits,
// user and mounts, the launcher on the simulated machine but with the host's
// POSIX file system, and a report back to the test. A child that hangs is
// killed; a child killed by a signal says so.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace files_test {

class Child {
 public:
  // Ends the case as skipped (the host lacks what the case needs).
  [[noreturn]] void Skip(const std::string& why);
  // Ends the case as failed while setting it up.
  [[noreturn]] void Fail(const std::string& what);
  // Fails with errno's text unless ok.
  void Check(bool ok, const std::string& what);

  // A private mount namespace (root, or root inside a new user namespace);
  // skips when neither is possible.
  void PrivateMounts();
  // tmpfs with the given options mounted on dir.
  void MountTmpfs(const std::string& dir, const std::string& options);
  void RemountReadOnly(const std::string& dir);

  // The whole launcher with the answer on standard input; standard output
  // (where the report goes) is kept.
  void RunLauncher(const std::string& answer);
  // Keeps a file's content (or its absence) for the test.
  void Keep(const std::string& key, const std::string& path);
  void Note(const std::string& key, const std::string& value);

  std::map<std::string, std::optional<std::string>> values;
};

struct ChildResult {
  std::string skip;
  std::string failure;  // set up failed, the child was killed or hung
  std::string out;      // the launcher's standard output
  int exit_code = -1;   // the launcher's exit code
  std::map<std::string, std::optional<std::string>> values;

  // A kept file: nullopt when it did not exist.
  const std::optional<std::string>& File(const std::string& key) const;
};

ChildResult RunInChild(const std::function<void(Child&)>& body, int timeout_ms = 20000);

// A fresh directory under /tmp (mode 0755), removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool WriteFile(const std::string& path, const std::string& content);
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace files_test

// In a TEST: runs the body in a child and skips or fails as it reports.
#define FILES_RUN_CHILD(result, ...)                                              \
  const ::files_test::ChildResult result = ::files_test::RunInChild(__VA_ARGS__); \
  if (!result.skip.empty()) {                                                     \
    GTEST_SKIP() << result.skip;                                                  \
  }                                                                               \
  ASSERT_EQ(result.failure, "")
