#include "platform/testing/test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {
namespace {

const char kNameVariable[] = "ENGINE_TEST_HELPER";
const char kArgumentVariable[] = "ENGINE_TEST_HELPER_ARG";
const char kParentVariable[] = "ENGINE_TEST_HELPER_PARENT";

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

HelperProcess::HelperProcess(const std::string& name, const std::string& argument,
                             const std::vector<std::string>& launcher) {
  signal(SIGPIPE, SIG_IGN);  // a dead helper must fail a Send, not end the test program
  int toHelper[2];
  int fromHelper[2];
  if (pipe2(toHelper, O_CLOEXEC) != 0) return;
  if (pipe2(fromHelper, O_CLOEXEC) != 0) {
    close(toHelper[0]);
    close(toHelper[1]);
    return;
  }
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, kNameVariable, std::strlen(kNameVariable)) == 0) continue;
    variables.emplace_back(*entry);
  }
  variables.push_back(std::string(kNameVariable) + "=" + name);
  variables.push_back(std::string(kArgumentVariable) + "=" + argument);
  // Through a launcher the helper's parent is the launcher, which may stand in another process-id namespace.
  if (launcher.empty()) variables.push_back(std::string(kParentVariable) + "=" + std::to_string(getpid()));
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  // The launcher runs the program by its own name: "/proc/self/exe" would be the launcher there.
  std::vector<std::string> words = launcher;
  char self[4096];
  const ssize_t length = launcher.empty() ? -1 : readlink("/proc/self/exe", self, sizeof self - 1);
  words.push_back(length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string("/proc/self/exe"));
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHelper[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromHelper[1], 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(toHelper[0]);
  close(fromHelper[1]);
  if (rc != 0) {
    close(toHelper[1]);
    close(fromHelper[0]);
    return;
  }
  m_pid = pid;
  m_toHelper = toHelper[1];
  m_fromHelper = fromHelper[0];
}

HelperProcess::~HelperProcess() {
  Kill();
  if (m_toHelper >= 0) close(m_toHelper);
  if (m_fromHelper >= 0) close(m_fromHelper);
}

bool HelperProcess::Send(const std::string& line) { return m_toHelper >= 0 && WriteAll(m_toHelper, line + "\n"); }

bool HelperProcess::Receive(std::string* line, int timeoutMs) {
  for (;;) {
    size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      *line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return true;
    }
    if (m_fromHelper < 0) return false;
    pollfd p = {m_fromHelper, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[256];
    ssize_t n = read(m_fromHelper, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_pending.append(buffer, static_cast<size_t>(n));
  }
}

void HelperProcess::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  Wait();
}

bool HelperProcess::Signal(int signal) { return m_pid > 0 && kill(m_pid, signal) == 0; }

int HelperProcess::Wait() {
  const int status = WaitForStatus();
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int HelperProcess::WaitForStatus() {
  if (m_pid <= 0) return -1;
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  return status;
}

bool RunHelperIfRequested(const char* name, int (*body)(const std::string& argument)) {
  const char* requested = std::getenv(kNameVariable);
  if (!requested || std::strcmp(requested, name) != 0) return false;
  // A helper never outlives its test: one left behind by a test killed on its timeout would go on holding
  // what it holds (the game's one-instance lock, its files) against the tests after it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const char* parent = std::getenv(kParentVariable);
  if (parent != nullptr && std::to_string(getppid()) != parent) _exit(125);  // the test ended before that
  const char* argument = std::getenv(kArgumentVariable);
  int code = body(argument ? argument : "");
  _exit(code);
}

bool HelperReceive(std::string* line) {
  line->clear();
  char c;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

void HelperSend(const std::string& line) { WriteAll(1, line + "\n"); }
void HelperSendNotice(const char* text) { HelperSend(std::string("notice ") + text); }

}  // namespace platform::testing
