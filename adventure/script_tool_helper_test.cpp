#include "adventure/script_tool_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "base/auxiliary/little_endian.h"
#include "base/file/file_mapping.h"
#include "base/testing/log_capture.h"
#include "platform/testing/test_process.h"
#include "platform/win_process.h"

using VuskGameSDK4th::Base::File::CFileMapping;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

std::string UniqueName() {
  std::random_device random;
  return "ScriptToolTest" + std::to_string(random()) + "_" + std::to_string(random());
}

// The shared objects of this name that exist on the system (the platform keeps them as files below
// /dev/shm, named after the user and the name).
std::vector<std::filesystem::path> SharedObjects(const std::string& name) {
  std::vector<std::filesystem::path> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0)
      found.push_back(entry.path());
  }
  return found;
}

std::vector<uint8_t> ReadBlock(CFileMapping& mapping) {
  auto* view = static_cast<uint8_t*>(mapping.Map());
  if (view == nullptr) return {};
  std::vector<uint8_t> bytes(view, view + CScriptToolInterface::kBlockSize);
  mapping.Unmap();
  return bytes;
}

// Helper process, the tool's side: writes a request into the block and says so. The argument is the
// block's name, a blank, and what to write: a name, or "raw:" and a byte to fill the whole name field
// with (no terminator).
int WriteRequest(const std::string& argument) {
  const size_t blank = argument.find(' ');
  const std::string name = argument.substr(0, blank), request = argument.substr(blank + 1);
  if (request.compare(0, 4, "raw:") == 0) {
    CFileMapping mapping;
    if (!mapping.Create(name.c_str(), CScriptToolInterface::kBlockSize)) return 1;
    auto* view = static_cast<uint8_t*>(mapping.Map());
    if (view == nullptr) return 2;
    std::memset(view + CScriptToolInterface::kNameOffset, request[4], CScriptToolInterface::kNameField);
    mapping.Unmap();
  } else {
    CScriptToolInterfaceClient client(name);
    if (!client.Lock()) return 3;
    client.WriteScriptName(request);
    client.Unlock();
  }
  platform::testing::HelperSend("written");
  std::string line;
  platform::testing::HelperReceive(&line);
  return 0;
}
[[maybe_unused]] const bool g_writeRequestHelper =
    platform::testing::RunHelperIfRequested("write-request", &WriteRequest);

// Helper process, a game in tool mode: attaches to the block named by the argument's first word, notes the
// script named by its second as the one it plays, says so and runs until it is killed.
int GameNotingItsScript(const std::string& argument) {
  const size_t blank = argument.find(' ');
  CScriptToolHelper game(argument.substr(0, blank));
  game.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  if (!game.IsAttached()) return 1;
  game.NotifyScript(argument.substr(blank + 1));
  platform::testing::HelperSend("noted");
  platform::testing::HelperSend("process " + std::to_string(GetCurrentProcessId()));
  std::string line;
  while (platform::testing::HelperReceive(&line)) {
  }
  return 0;
}
[[maybe_unused]] const bool g_gameNotingHelper =
    platform::testing::RunHelperIfRequested("game-noting", &GameNotingItsScript);

// Helper process, a game in tool mode that starts after the others: attaches to the block named by the
// argument, says its process id and the script the tool asks for, and waits for the test's word.
int GameAskingForItsScript(const std::string& argument) {
  CScriptToolHelper game(argument);
  game.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  if (!game.IsAttached()) return 1;
  platform::testing::HelperSend("process " + std::to_string(GetCurrentProcessId()));
  platform::testing::HelperSend("asks for " + game.GetRequestedScript());
  std::string line;
  platform::testing::HelperReceive(&line);
  return 0;
}
[[maybe_unused]] const bool g_gameAskingHelper =
    platform::testing::RunHelperIfRequested("game-asking", &GameAskingForItsScript);

TEST(ScriptToolHelper, WithoutTheToolNothingIsCreated) {
  const std::string name = UniqueName();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"game"}, std::vector<std::string>{"game", "script_tool_execute", "a.txt"},
        std::vector<std::string>{}}) {
    CScriptToolHelper helper(name);
    helper.Initialize(arguments);
    EXPECT_FALSE(helper.IsAttached());
    helper.NotifyScript("scr\\001.txt");
    helper.NotifyCommand(5);
    EXPECT_EQ(helper.GetRequestedScript(), "");
    EXPECT_TRUE(SharedObjects(name).empty());
  }
  EXPECT_TRUE(SharedObjects(name).empty());
}

TEST(ScriptToolHelper, ScriptNamesFromTheCommandLine) {
  const std::string name = UniqueName();
  CScriptToolHelper helper(name);
  helper.Initialize({"game", "SCRIPT_TOOL_EXECUTE", "scr\\001.txt", "scr\\002.txt"});
  EXPECT_TRUE(helper.IsAttached());
  EXPECT_TRUE(helper.HasScriptList());
  EXPECT_EQ(helper.GetScriptArgCount(), 2);
  EXPECT_EQ(helper.GetScriptArg(1), "scr\\002.txt");
  EXPECT_EQ(helper.GetScriptArg(2), "");
  EXPECT_EQ(helper.GetScriptArg(-1), "");

  CScriptToolHelper gap(UniqueName());
  gap.Initialize({"game", "SCRIPT_TOOL_EXECUTE", "a", "", "b"});
  EXPECT_EQ(gap.GetScriptArgCount(), 1) << "the count stops at an empty argument";
  CScriptToolHelper bare(UniqueName());
  bare.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  EXPECT_TRUE(bare.IsAttached());
  EXPECT_FALSE(bare.HasScriptList());
  EXPECT_EQ(bare.GetScriptArgCount(), 0);
}

TEST(ScriptToolHelper, TheGameWritesItsFieldsAndTheBlockIsPrivate) {
  const std::string name = UniqueName();
  CFileMapping tool;  // the tool's view of the block, kept open past the game's end
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  {
    CScriptToolHelper helper(name);
    helper.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
    ASSERT_TRUE(helper.IsAttached());
    helper.NotifyScript("scr\\001.txt");
    helper.NotifyCommand(0x01020304u);
    const auto block = ReadBlock(tool);
    ASSERT_EQ(block.size(), 544u);
    EXPECT_EQ(block[1], 1) << "present";
    EXPECT_EQ(block[268], 1) << "attached";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 4)), "scr\\001.txt");
    EXPECT_EQ((std::vector<uint8_t>(block.begin() + 264, block.begin() + 268)),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(block[269], 0);
    EXPECT_EQ(helper.GetRequestedScript(), "") << "a game's note of its own script is no request";

    const auto objects = SharedObjects(name);
    ASSERT_EQ(objects.size(), 1u);
    const auto permissions = std::filesystem::status(objects[0]).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << "other users can neither read nor write the block";
  }
  const auto block = ReadBlock(tool);
  EXPECT_EQ(block[1], 0) << "no longer present";
  EXPECT_EQ(block[269], 1);
  EXPECT_EQ(block[542], 1);
  for (size_t offset : {size_t{0}, size_t{2}, size_t{3}, size_t{270}, size_t{541}, size_t{543}})
    EXPECT_EQ(block[offset], 0) << "the tool's byte " << offset;
}

TEST(ScriptToolHelper, TheGameReadsTheNameAnotherProcessWrote) {
  struct Case {
    const char* what;
    std::string written;
    std::string read;
  };
  const Case cases[] = {
      {"a name", "scr\\007.txt", "scr\\007.txt"},
      {"a long name is cut at 259 bytes", std::string(300, 'a'), std::string(259, 'a')},
      {"a field without a terminator", "raw:b", std::string(259, 'b')},
  };
  for (const Case& c : cases) {
    const std::string name = UniqueName();
    CScriptToolHelper game(name);
    game.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
    ASSERT_TRUE(game.IsAttached());
    platform::testing::HelperProcess tool("write-request", name + " " + c.written);
    ASSERT_TRUE(tool.Started());
    std::string line;
    ASSERT_TRUE(tool.Receive(&line)) << c.what;
    EXPECT_EQ(line, "written");
    EXPECT_EQ(game.GetRequestedScript(), c.read) << c.what;
    tool.Send("done");
    EXPECT_EQ(tool.Wait(), 0);
  }
}

TEST(ScriptToolHelper, ALongNameNeverReachesTheFieldsBehindIt) {
  const std::string name = UniqueName();
  CFileMapping tool;
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  CScriptToolHelper helper(name);
  helper.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  helper.NotifyCommand(7);
  helper.NotifyScript(std::string(600, 'x'));
  auto block = ReadBlock(tool);
  EXPECT_EQ(block[4 + 258], 'x');
  EXPECT_EQ(block[4 + 259], 0);
  EXPECT_EQ(block[264], 7);
  EXPECT_EQ(block[268], 1);
  // A double-byte character is never cut in half: the 259th byte would be its lead byte.
  helper.NotifyScript(std::string(258, 'y') + "\x88\xBB");
  block = ReadBlock(tool);
  EXPECT_EQ(block[4 + 257], 'y');
  EXPECT_EQ(block[4 + 258], 0);
}

}  // namespace

TEST(ScriptToolHelper, AKilledGamesNoteIsARequestOnceItHasGone) {
  const std::string name = UniqueName();
  CFileMapping tool;  // keeps the block while no game holds it
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  platform::testing::HelperProcess other("game-noting", name + " scr\\001.txt");
  ASSERT_TRUE(other.Started());
  std::string line;
  ASSERT_TRUE(other.Receive(&line));
  ASSERT_EQ(line, "noted");

  CScriptToolHelper next(name);
  next.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  ASSERT_TRUE(next.IsAttached());
  EXPECT_EQ(next.GetRequestedScript(), "") << "the note of a game that runs is no request";
  other.Kill();  // ends as kill -9 does: nothing clears its mark
  EXPECT_EQ(next.GetRequestedScript(), "scr\\001.txt") << "a killed game's mark no longer counts";
}

// The mark names its game by a token, and counts while a game holds that token's claim on the block,
// whatever process wrote it and whether that process still runs: a mark whose token nobody holds is no note.
TEST(ScriptToolHelper, AMarkCountsWhileItsTokenIsHeldNotWhileItsWritersProcessRuns) {
  const std::string name = UniqueName();
  CFileMapping tool;
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  CScriptToolHelper game(name), next(name);
  game.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  next.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  ASSERT_TRUE(game.IsAttached() && next.IsAttached());
  const std::string script = "scr\\001.txt";
  game.NotifyScript(script);
  EXPECT_EQ(next.GetRequestedScript(), "") << "the note of a game that holds its link is no request";

  // The mark behind the name's terminator: the tag, the token, the check. Another token, one no game holds,
  // still checks against the name; this process, which wrote the mark, still runs.
  auto* view = static_cast<uint8_t*>(tool.Map());
  ASSERT_NE(view, nullptr);
  uint8_t* mark = view + CScriptToolInterface::kNameOffset + script.size() + 1;
  ASSERT_EQ(mark[0], 'S');
  ASSERT_EQ(mark[1], 'N');
  const uint32_t token = VuskGameSDK4th::Base::Auxiliary::ReadLE32(mark + 2);
  VuskGameSDK4th::Base::Auxiliary::WriteLE32(mark + 2, token ^ 0x80000000u);
  tool.Unmap();
  EXPECT_EQ(next.GetRequestedScript(), script) << "a mark whose token no game holds is no note";
}

// Two games run side by side, each in a process-id namespace of its own (sandboxing launchers, containers
// that share the session's shared memory): each is process 1 of its namespace, and each one's view of the
// system names itself by that id. The second must not take the first one's note for a request, which it
// would play, noting it as its own over the first one's. Where no such namespace can be made (no root, no
// user namespaces), the test is skipped.
TEST(ScriptToolHelper, ALiveGamesNoteIsNoRequestForAGameInAnotherProcessIdNamespace) {
  const std::vector<std::string> sandbox = {"unshare", "-pf", "--mount-proc"};
  const std::string name = UniqueName();
  CFileMapping tool;
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  platform::testing::HelperProcess first("game-noting", name + " scr\\001.txt", sandbox);
  std::string line, firstId;
  if (!first.Started() || !first.Receive(&line))
    GTEST_SKIP() << "no process-id namespace can be made here: \"unshare -pf --mount-proc\" did not start the "
                    "game (it needs root or unprivileged user namespaces)";
  ASSERT_EQ(line, "noted");
  ASSERT_TRUE(first.Receive(&firstId));

  platform::testing::HelperProcess second("game-asking", name, sandbox);
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.Receive(&line));
  ASSERT_EQ(line, firstId) << "each game is the first process of its namespace";
  ASSERT_TRUE(second.Receive(&line));
  EXPECT_EQ(line, "asks for ") << "the note of the game that runs beside it taken for a request";
  second.Send("done");
  EXPECT_EQ(second.Wait(), 0);
  first.Kill();  // kill -9 of the launcher, and with it of the game: nothing clears its mark
  while (first.Receive(&line)) {
  }  // the game's end closes its side of the pipe
  CScriptToolHelper next(name);
  next.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
  ASSERT_TRUE(next.IsAttached());
  EXPECT_EQ(next.GetRequestedScript(), "scr\\001.txt") << "once the first game has gone, its note is a request";
}

// Sandboxing launchers start each game in a process-id namespace of its own, where every game gets the same
// process id. A game killed there leaves its note behind; the next game started the same way, with the dead
// one's id, takes the note for the request it is. Where no such namespace can be made (no root, no user
// namespaces), the test is skipped.
TEST(ScriptToolHelper, AKilledGamesNoteIsARequestForTheNextGameGivenItsProcessId) {
  const std::vector<std::string> sandbox = {"unshare", "-pf", "--mount-proc"};
  const std::string name = UniqueName();
  CFileMapping tool;  // keeps the block while no game holds it
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  std::string line, killedId;
  {
    platform::testing::HelperProcess killed("game-noting", name + " scr\\001.txt", sandbox);
    if (!killed.Started() || !killed.Receive(&line))
      GTEST_SKIP() << "no process-id namespace can be made here: \"unshare -pf --mount-proc\" did not start the "
                      "game (it needs root or unprivileged user namespaces)";
    ASSERT_EQ(line, "noted");
    ASSERT_TRUE(killed.Receive(&killedId));
    killed.Kill();  // kill -9 of the launcher, and with it of the game: nothing clears its mark
  }
  platform::testing::HelperProcess next("game-asking", name, sandbox);
  ASSERT_TRUE(next.Started());
  ASSERT_TRUE(next.Receive(&line));
  ASSERT_EQ(line, killedId) << "each game is the first process of its namespace";
  ASSERT_TRUE(next.Receive(&line));
  EXPECT_EQ(line, "asks for scr\\001.txt") << "the killed game's note taken for the next game's own";
  next.Send("done");
  EXPECT_EQ(next.Wait(), 0);
}

// Where the system refuses the claim that makes a note count (a file system or sandbox that takes no open
// file description lock on the block's file; here a seccomp filter on one thread answers "Invalid argument"
// to such a lock on the block's files, as a kernel that does not know the call does, while the block's mutex,
// whose lock file lies elsewhere, still works), the game's notes carry no mark: other games read them as
// requests, as the interface says, and the game says why once in its log, however many notes it writes.
TEST(ScriptToolHelper, AClaimTheSystemRefusesIsLoggedOnceWithItsReason) {
  const std::string name = UniqueName();
  CFileMapping tool;
  ASSERT_TRUE(tool.Create(name.c_str(), CScriptToolInterface::kBlockSize));
  enginetest::LogCapture log;
  bool filtered = false;
  std::thread sandboxed([&] {
    CScriptToolHelper game(name);
    game.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
    ASSERT_TRUE(game.IsAttached());
    // The descriptors of the block's file (the tool's and the game's), then a filter that refuses every
    // F_OFD_SETLK on them and lets everything else through.
    std::vector<int> blockFiles;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target.rfind("/dev/shm/", 0) == 0 && target.find(name) != std::string::npos)
        blockFiles.push_back(std::stoi(entry.path().filename().string()));
    }
    ASSERT_FALSE(blockFiles.empty());
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 0),  // to "allow", set below
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 0),  // to "allow", set below
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    };
    for (size_t i = 0; i < blockFiles.size(); ++i) {
      const auto toRefuse = static_cast<uint8_t>(blockFiles.size() - i);
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(blockFiles[i]), toRefuse, 0));
    }
    const size_t allow = program.size();
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)));
    program[1].jf = static_cast<uint8_t>(allow - 2);
    program[3].jf = static_cast<uint8_t>(allow - 4);
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
      return;
    filtered = true;
    game.NotifyScript("scr\\001.txt");
    CScriptToolHelper next(name);
    next.Initialize({"game", "SCRIPT_TOOL_EXECUTE"});
    EXPECT_EQ(next.GetRequestedScript(), "scr\\001.txt") << "an unmarked note reads as a request";
    game.NotifyScript("scr\\002.txt");
  });
  sandboxed.join();
  if (!filtered) GTEST_SKIP() << "no seccomp filter can be installed here";
  int refusals = 0;
  for (const std::string& line : log.Lines())
    if (line.find("the system takes no claim") != std::string::npos) {
      ++refusals;
      EXPECT_NE(line.find(std::strerror(EINVAL)), std::string::npos) << line;
    }
  EXPECT_EQ(refusals, 1);
}
