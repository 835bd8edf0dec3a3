// What a child forked without an exec is given of this process: no marked descriptor, and, where its thread
// has a scope, the scope's terms (its end with the thread or at a close signal, its environment), which no
// other thread's child gets.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>

#include "platform/close_signal.h"
#include "platform/fork_child.h"

namespace {

using platform::ForkedChildScope;
using platform::ForkedChildTerms;

// Forks a child that says it runs (past the fork's handlers) and then waits to be ended; returns once it
// runs. -1 when the fork failed or the child never ran (it ended at its fork).
pid_t ForkWaitingChild() {
  int up[2];
  if (pipe2(up, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const char byte = 1;
    if (write(up[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(up[1]);
  char byte = 0;
  const bool ran = child > 0 && read(up[0], &byte, 1) == 1;
  close(up[0]);
  return ran ? child : -1;
}

// Forks a child that ends at once with 0 when the variable FORK_CHILD_TEST has `value` ("" for unset);
// returns its wait status.
int ForkAndWait(const char* value) {
  const pid_t child = fork();
  if (child == 0) {
    const char* seen = getenv("FORK_CHILD_TEST");
    _exit(std::strcmp(seen ? seen : "", value) == 0 ? 0 : 1);
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

bool EndedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A child forked without an exec holds none of the marked descriptors (nor their locks, which stay with
// this process); a child of a thread marked to take its children along ends when that thread ends.
TEST(ForkChild, AForkedChildKeepsNoMarkedDescriptorAndAMarkedThreadsChildEndsWithTheThread) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  ASSERT_TRUE(platform::CloseInForkedChildren(pipeFds[0]));
  const pid_t child = fork();
  if (child == 0) _exit(fcntl(pipeFds[0], F_GETFD) == -1 && fcntl(pipeFds[1], F_GETFD) != -1 ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child kept the marked descriptor";
  EXPECT_NE(fcntl(pipeFds[0], F_GETFD), -1) << "closed in this process too";
  platform::CloseMarkedDescriptor(pipeFds[0]);
  close(pipeFds[1]);

  // The thread waits until its child runs, as a box's thread waits for its answer.
  pid_t boxChild = -1;
  std::thread shower([&boxChild] {
    ForkedChildTerms terms;
    terms.endWithThisThread = true;
    const ForkedChildScope scope(std::move(terms));
    boxChild = ForkWaitingChild();
  });
  shower.join();
  ASSERT_GT(boxChild, 0);
  ASSERT_EQ(waitpid(boxChild, &status, 0), boxChild);
  EXPECT_TRUE(EndedBy(status, SIGKILL)) << "status " << status;
}

// One rule for what a thread's children get: scopes nest (the inner one adds its environment to the outer
// one's end with the thread), the outer one's terms hold again after the inner one, and the children of
// another thread, forked while the scopes live, get nothing of them.
TEST(ForkChild, AScopesTermsReachOnlyItsOwnThreadsChildrenAndNestedScopesAddUp) {
  unsetenv("FORK_CHILD_TEST");
  std::latch scoped(1), othersForked(1);
  int insideStatus = -1, afterInnerStatus = -1;
  pid_t waitingChild = -1;
  std::thread shower([&] {
    ForkedChildTerms outer;
    outer.endWithThisThread = true;
    const ForkedChildScope endsWithThread(std::move(outer));
    {
      ForkedChildTerms inner;
      inner.environment = std::vector<std::string>{"FORK_CHILD_TEST=box"};
      const ForkedChildScope environment(std::move(inner));
      insideStatus = ForkAndWait("box");
      waitingChild = ForkWaitingChild();  // ends with this thread: the outer scope's term still holds
      scoped.count_down();
      othersForked.wait();
    }
    afterInnerStatus = ForkAndWait("");
  });
  scoped.wait();
  EXPECT_TRUE(EndedWell(ForkAndWait(""))) << "another thread's child took the scope's environment";
  const pid_t othersChild = ForkWaitingChild();
  othersForked.count_down();
  shower.join();
  EXPECT_TRUE(EndedWell(insideStatus)) << "the inner scope's environment did not reach the child";
  EXPECT_TRUE(EndedWell(afterInnerStatus)) << "the inner scope's environment outlived it";
  int status = -1;
  ASSERT_GT(waitingChild, 0);
  ASSERT_EQ(waitpid(waitingChild, &status, 0), waitingChild);
  EXPECT_TRUE(EndedBy(status, SIGKILL)) << "the nested scope's child outlived its thread: status " << status;
  // The other thread's child lives on after the scope's thread ended: it ends by this test's signal.
  ASSERT_GT(othersChild, 0);
  ASSERT_EQ(kill(othersChild, SIGTERM), 0);
  ASSERT_EQ(waitpid(othersChild, &status, 0), othersChild);
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "another thread's child ended with the scope's thread";
  EXPECT_EQ(getenv("FORK_CHILD_TEST"), nullptr) << "the process's own environment changed";
}

// A box waits for a child; a close signal ends that child at once (the box then answers as a closed one),
// and a child forked under such a scope after the signal ends at its fork, until the close is done with.
// A child forked under no such scope lives on.
TEST(ForkChild, AChildThatEndsOnACloseRequestEndsAtTheCloseSignalOrAtItsForkAfterIt) {
  struct sigaction pipeBefore {};
  sigaction(SIGPIPE, nullptr, &pipeBefore);  // the catch ignores SIGPIPE: given back at the end
  platform::CatchCloseSignals();
  ForkedChildTerms terms;
  terms.endOnCloseRequest = true;
  int status = -1;
  const pid_t bystander = ForkWaitingChild();
  ASSERT_GT(bystander, 0);
  {
    const ForkedChildScope scope(std::move(terms));
    EXPECT_FALSE(ForkedChildScope::CloseRequested());
    EXPECT_TRUE(EndedWell(ForkAndWait(""))) << "a child was ended with no close request";
    const pid_t box = ForkWaitingChild();
    ASSERT_GT(box, 0);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_EQ(waitpid(box, &status, 0), box);
    EXPECT_TRUE(EndedBy(status, SIGKILL)) << "the box's child outlived the close signal: status " << status;
    EXPECT_EQ(platform::TakeCloseSignal(), SIGTERM) << "the close request was not kept for its taker";
    EXPECT_TRUE(ForkedChildScope::CloseRequested());
    // A box shown after the request (its thread did not take it yet) goes at once.
    EXPECT_TRUE(EndedBy(ForkAndWait(""), SIGKILL)) << "a child forked after the close signal was kept";
  }
  // Outside the scope, and once the close is done with, children live.
  EXPECT_TRUE(EndedWell(ForkAndWait(""))) << "a child of no scope was ended";
  platform::ReleaseCloseSignals();
  EXPECT_FALSE(ForkedChildScope::CloseRequested());
  {
    ForkedChildTerms again;
    again.endOnCloseRequest = true;
    const ForkedChildScope scope(std::move(again));
    EXPECT_TRUE(EndedWell(ForkAndWait(""))) << "the failed exit save's box would go at once";
  }
  // (It took the close signals' handler along: ended by another signal.)
  ASSERT_EQ(kill(bystander, SIGUSR1), 0);
  ASSERT_EQ(waitpid(bystander, &status, 0), bystander);
  EXPECT_TRUE(EndedBy(status, SIGUSR1)) << "a child of no such scope was ended";
  sigaction(SIGPIPE, &pipeBefore, nullptr);
}

}  // namespace
