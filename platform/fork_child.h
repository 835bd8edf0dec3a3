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

namespace platform {

/// Marks `fd`, a descriptor that holds a lock of this process, as one no forked child keeps: the child
/// closes its copy at the fork. A lock of an open file description (flock, open-file-description locks)
/// stays with this process, which still holds the description. Call it as soon as the descriptor is open.
/// False when every place for such descriptors is taken (the child then keeps it).
bool CloseInForkedChildren(int fd);

/// Closes `fd`, a descriptor marked by CloseInForkedChildren, and forgets the mark, with no fork in
/// between: a child never closes another descriptor that takes its number later, nor keeps this one.
void CloseMarkedDescriptor(int fd);

/// While one lives on a thread, a child that this thread forks ends with it: the system kills the child
/// when the thread that forked it ends (with the process at the latest), or the child kills itself at the
/// fork when this process died before then. Only for a call that waits for its child (a message box waits
/// for its answer): the forking thread then outlives the child unless the process dies. (A thread that ended
/// on its own before its child was set up is not seen: the child's parent is still this process.)
class ForkedChildrenEndWithThisThread {
 public:
  ForkedChildrenEndWithThisThread();
  ~ForkedChildrenEndWithThisThread();
  ForkedChildrenEndWithThisThread(const ForkedChildrenEndWithThisThread&) = delete;
  ForkedChildrenEndWithThisThread& operator=(const ForkedChildrenEndWithThisThread&) = delete;

 private:
  bool m_outer;  // the mark this thread had before (scopes nest)
};

}  // namespace platform
