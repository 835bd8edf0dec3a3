#include "platform/testing/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/testing/wait_for.h"

namespace platform::testing {
namespace {

// Generous: the machine may be busy and the test built with sanitizers.
constexpr uint32_t kStartBoundMs = 120000;

std::filesystem::path Socket(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

// Reads the display number that a server started with -displayfd writes once it takes connections: true
// when its line came, false when the server ended first (the pipe's end without a line) or the bound passed.
bool AwaitDisplayLine(int fd) {
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(kStartBoundMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[16];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    line.append(buffer, static_cast<size_t>(got));
    if (line.find('\n') != std::string::npos) return true;
  }
}

}  // namespace

bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

socklen_t AbstractDisplayAddress(const std::string& name, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  const std::string path = Socket(std::atoi(name.c_str() + 1)).string();
  // The first byte stays 0: the name lies outside the file system.
  path.copy(address->sun_path + 1, sizeof address->sun_path - 2);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
}

void MakeSocketFolder(const std::string& path) {
  // mkdir takes the umask off the mode; only a folder made here is set to the whole of it.
  if (mkdir(path.c_str(), 01777) == 0) chmod(path.c_str(), 01777);
}

bool AbstractNameTaken(const std::string& name) {
  // A connection is asked for, not the name: binding it to see whether it is free would hold it meanwhile.
  // Without a wait: a listener whose queue is full answers "try again", and is there all the same.
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  sockaddr_un address;
  const socklen_t length = AbstractDisplayAddress(name, &address);
  const bool taken = connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
  close(probe);
  return taken;
}

std::string ThreadCheckerOptionsForALostDisplay(const std::string& folder) {
  const char* options = std::getenv("TSAN_OPTIONS");
  if (options == nullptr) return "";
  std::string kept, suppressions;
  std::istringstream words(options);
  for (std::string word; std::getline(words, word, ':');) {
    if (word.rfind("suppressions=", 0) == 0) {
      std::ifstream file(word.substr(std::strlen("suppressions=")), std::ios::binary);
      suppressions.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else if (!word.empty()) {
      kept += word + ":";
    }
  }
  const std::filesystem::path file = std::filesystem::path(folder) / "tsan.supp";
  std::ofstream(file, std::ios::binary) << suppressions
                                        << "\ndeadlock:libX11.so.6\ndeadlock:libGLX.so.0\ndeadlock:libGLX_mesa.so.0\n";
  return kept + "suppressions=" + file.string();
}

XServer::~XServer() { End(); }

void XServer::PickDisplay() {
  static std::mt19937 pick(std::random_device{}());
  for (;;) {
    const int number = 100 + static_cast<int>(pick() % 9000);
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
        std::filesystem::exists(Socket(number)) || AbstractNameTaken(":" + std::to_string(number)))
      continue;
    m_number = number;
    m_name = ":" + std::to_string(number);
    return;
  }
}

bool XServer::Start() {
  const bool picked = m_number >= 0;
  for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
    if (!picked) PickDisplay();
    // The server writes its display's number to this pipe once it takes connections; a server that cannot
    // listen there (another took the number first) ends without a word. The socket's appearance alone may
    // be another server's.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    const std::string readyFd = std::to_string(ready[1]);
    // -noreset: a bare server resets when its last client leaves, and refuses connections while it does.
    std::vector<const char*> args = {"Xvfb", m_name.c_str(), "-displayfd", readyFd.c_str(), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp", "-noreset"};
    if (!m_fontPath.empty()) args.insert(args.end(), {"-fp", m_fontPath.c_str()});
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      fcntl(ready[1], F_SETFD, 0);  // the server's own
      execvp("Xvfb", const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(ready[1]);
    if (m_pid < 0) {
      close(ready[0]);
      return false;
    }
    const bool up = AwaitDisplayLine(ready[0]);
    close(ready[0]);
    if (up) return true;
    // Ended, or not up within the bound: tried on another number, unless the number was picked for a
    // program started before the server.
    End();
    if (picked) return false;
  }
  return false;
}

bool XServer::StartAfterAClientTried() {
  if (m_number < 0) PickDisplay();
  // A client tries the server's name in the abstract namespace first (then its file, which does not exist):
  // the name is taken for that first try alone, and given back before the server takes it.
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_un address;
  const socklen_t length = AbstractDisplayAddress(m_name, &address);
  bool tried = false;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener, 4) == 0) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kStartBoundMs)) == 1) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      tried = client >= 0;
      if (client >= 0) close(client);
    }
  }
  close(listener);
  return tried && Start();
}

void XServer::Freeze() {
  if (m_pid > 0) kill(m_pid, SIGSTOP);
}

void XServer::End() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  kill(m_pid, SIGCONT);  // a stopped server takes the signal once it runs again
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

}  // namespace platform::testing
