#include "platform/testing/x_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace {

using platform::testing::AbstractDisplayAddress;
using platform::testing::HaveXvfb;
using platform::testing::XServer;

// A listening socket under an address; closed (and its file removed) with the object.
class Listener {
 public:
  Listener(const sockaddr_un& address, socklen_t length) {
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(m_fd, 4) == 0;
    if (m_bound && address.sun_path[0] != '\0') m_file = address.sun_path;
  }
  ~Listener() {
    if (m_fd >= 0) close(m_fd);
    if (!m_file.empty()) unlink(m_file.c_str());
  }
  bool Bound() const { return m_bound; }

 private:
  int m_fd = -1;
  bool m_bound = false;
  std::string m_file;
};

// Whether a server answers on the display's name in the abstract namespace.
bool Answers(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  const socklen_t length = AbstractDisplayAddress(name, &address);
  const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  if (fd >= 0) close(fd);
  return connected;
}

// A server is started when the one the test started takes connections, not when a socket appears: someone
// else's server that takes the picked number first (its names in the abstract namespace and in
// /tmp/.X11-unix, no lock file) is no start.
TEST(XServer, StartCountsOnlyItsOwnServer) {
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  {
    XServer server;
    server.PickDisplay();
    sockaddr_un abstractName;
    const socklen_t abstractLength = AbstractDisplayAddress(server.Name(), &abstractName);
    Listener abstractListener(abstractName, abstractLength);
    mkdir("/tmp/.X11-unix", 01777);  // where no server ran yet
    sockaddr_un file{};
    file.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + server.Name().substr(1);
    path.copy(file.sun_path, sizeof file.sun_path - 1);
    Listener fileListener(file, sizeof file);
    ASSERT_TRUE(abstractListener.Bound() && fileListener.Bound()) << "the number was taken meanwhile";
    EXPECT_FALSE(server.Start()) << "someone else's server counted as the test's own";
  }
  XServer server;
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(Answers(server.Name()));
}

}  // namespace
