#include "platform/testing/x_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <thread>

namespace {

using platform::testing::AbstractDisplayAddress;
using platform::testing::AbstractNameTaken;
using platform::testing::HaveXvfb;
using platform::testing::MakeSocketFolder;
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
    MakeSocketFolder("/tmp/.X11-unix");  // where no server ran yet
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

// The socket folder a test makes where no server ran yet is every user's, as a server makes it: other users'
// servers can put their sockets in it whatever the test's umask. A folder already there is left as it is.
TEST(XServer, TheSocketFolderATestMakesIsOpenToEveryUser) {
  char pattern[] = "/tmp/x_server_test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string made = std::string(pattern) + "/.X11-unix", kept = std::string(pattern) + "/kept";
  const mode_t umaskBefore = umask(022);
  MakeSocketFolder(made);
  mkdir(kept.c_str(), 0700);
  MakeSocketFolder(kept);
  umask(umaskBefore);
  struct stat madeStat {}, keptStat {};
  EXPECT_EQ(stat(made.c_str(), &madeStat), 0);
  EXPECT_EQ(stat(kept.c_str(), &keptStat), 0);
  EXPECT_EQ(madeStat.st_mode & 07777, 01777u) << std::oct << (madeStat.st_mode & 07777);
  EXPECT_EQ(keptStat.st_mode & 07777, 0700u) << std::oct << (keptStat.st_mode & 07777);
  rmdir(made.c_str());
  rmdir(kept.c_str());
  rmdir(pattern);
}

// Asking whether a display's name is taken answers for a server that listens there and never holds the name
// itself: a server binding it meanwhile (a thread binding it again and again while the test asks) is not
// refused. A question that held the name refuses about one bind in ten; the kernel itself refuses one now and
// then (about one in millions, with nobody asking: the socket closed just before is not always gone yet), so a
// few in a thousand binds are allowed.
//
// The name is one no server of another test can be given: those pick numbers below 10000 (and xvfb-run counts up
// from where it starts, a number below 10000 too), and a server started on it meanwhile would refuse the binds.
TEST(XServer, AskingWhetherADisplayNameIsTakenNeverHoldsIt) {
  std::mt19937 pick(std::random_device{}());
  std::string name;
  do {
    name = ":" + std::to_string(10000 + static_cast<int>(pick() % 50000));
  } while (AbstractNameTaken(name) || access(("/tmp/.X" + name.substr(1) + "-lock").c_str(), F_OK) == 0);
  sockaddr_un address;
  const socklen_t length = AbstractDisplayAddress(name, &address);
  {
    Listener listener(address, length);
    ASSERT_TRUE(listener.Bound());
    EXPECT_TRUE(AbstractNameTaken(name));
  }
  EXPECT_FALSE(AbstractNameTaken(name));

  std::atomic<bool> binding{false}, asked{false};
  int binds = 0, refused = 0;
  std::thread server([&] {
    binding = true;
    while (!asked) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      ++binds;
      if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno == EADDRINUSE) ++refused;
      close(fd);
    }
  });
  while (!binding) std::this_thread::yield();
  for (int i = 0; i < 20000; ++i) AbstractNameTaken(name);
  asked = true;
  server.join();
  EXPECT_LE(refused * 1000, binds) << refused << " binds refused while the test asked, of " << binds;
}

}  // namespace
