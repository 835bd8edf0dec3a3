#pragma once
// What a child that a library forks from this process (and that may never exec) is given of it. A message
// box, for one, may be shown by a child that the box's library forks and that runs on in the copy of this
// process until the box is answered. Close-on-exec does nothing there: such a child would hold every lock
// of this process (the data folder's claim, the game's named mutexes) for as long as it lives, also after
// this process has died, and every later start would be refused.
//
// The handlers are registered with the system's fork (pthread_atfork) on first use; they run in the child
// before fork returns there, and do only what a child of a threaded process may do (no allocation, no lock
// another thread could hold).

#include <optional>
#include <string>
#include <vector>

namespace platform {

/// Marks `fd`, a descriptor that holds a lock of this process, as one no forked child keeps: the child
/// closes its copy at the fork. A lock of an open file description (flock, open-file-description locks)
/// stays with this process, which still holds the description. Call it as soon as the descriptor is open,
/// before its first lock. False when every place for such descriptors is taken (the child then keeps it).
bool CloseInForkedChildren(int fd);

/// Closes `fd`, a descriptor marked by CloseInForkedChildren, and forgets the mark, with no fork in
/// between: a child never closes another descriptor that takes its number later, nor keeps this one.
void CloseMarkedDescriptor(int fd);

/// What a child that the calling thread forks while a ForkedChildScope lives is given.
struct ForkedChildTerms {
  /// The child ends with the thread that forked it: the system kills it when that thread ends (with the
  /// process at the latest), or it kills itself at the fork when this process died before then. Only for a
  /// call that waits for its child (a message box waits for its answer): the forking thread then outlives
  /// the child unless the process dies. (A thread that ended on its own before its child was set up is not
  /// seen: the child's parent is still this process.)
  bool endWithThisThread = false;
  /// The child ends when a close request comes (EndChildrenForClose, which the close signals' handler
  /// calls): at once when it runs already, at its fork when the request came before. The call waiting for
  /// it then goes on as when the child ended on its own. For a box, which would otherwise hold the game's
  /// close until someone answers it. (A system without process descriptors, Linux before 5.3, ends only the
  /// children forked after the request.)
  bool endOnCloseRequest = false;
  /// The environment ("NAME=value" entries) the child starts with, in place of this process's.
  std::optional<std::vector<std::string>> environment;
};

/// While one lives on a thread, the children that thread forks get its terms. Scopes nest: an inner one
/// adds what it asks for to the outer one's terms (its environment, where it names one, replaces the outer
/// one's), and the outer one's hold again once it ends. Nothing is shared with other threads: boxes shown
/// by two threads at once each have their own.
class ForkedChildScope {
 public:
  explicit ForkedChildScope(ForkedChildTerms terms);
  ~ForkedChildScope();
  ForkedChildScope(const ForkedChildScope&) = delete;
  ForkedChildScope& operator=(const ForkedChildScope&) = delete;

  /// Whether a close request ended (or is to end) the children of a scope that asked for it: one came since
  /// the close signals were caught and was not yet done with (KeepChildrenAfterClose).
  static bool CloseRequested();

  /// What a child's side of the fork reads of a thread's scope: plain values, which a child of a threaded
  /// process may read (fork_child.cpp).
  struct State {
    bool endWithThread = false;
    int process = 0;       // this process, as the scope saw it
    int watchSend = -1;    // where a child that ends on a close request sends itself, or -1
    char** environment = nullptr;
  };

 private:
  State m_state;
  const State* m_outer;
  int m_watchReceive = -1;  // set where this scope made the watch (an outer one may have made it)
  std::vector<std::string> m_entries;
  std::vector<char*> m_environment;
};

/// A close request came: every child forked under a scope with endOnCloseRequest ends, those that run now at
/// once and those forked later at their fork, until KeepChildrenAfterClose. Async-signal-safe: the close
/// signals' handler calls it.
void EndChildrenForClose();

/// Children forked from now on are ended by no earlier close request: the close was done with (the exit
/// save is written, and a box it shows waits for its answer).
void KeepChildrenAfterClose();

}  // namespace platform
