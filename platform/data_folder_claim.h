#pragma once
// One running game on a data folder. The one-instance locks of a game (base/appframe/single_app.h, the
// game's named mutex) live in the user's runtime folder, which differs between sessions (another login, a
// shell from su, ssh or cron, where it may be unset); the data folder is named by the data home alone. The
// claim is a lock on the data folder itself, so that two copies that meet there find each other before
// either tidies or writes the folder, whatever their runtime folders and whatever stands in the folder.

#include <string>
#include <string_view>

namespace platform {

/// The lock file's name in the data folder, which copies of older builds lock to claim the folder (and this
/// build too, beside the folder): hidden, and no name a writer of the engine replaces or the start's tidying
/// removes.
inline constexpr char kDataFolderClaimName[] = ".lock";

enum class DataFolderClaim {
  kTaken,          // this process holds the folder until it ends
  kHeldByAnother,  // another running process holds it: this one must leave the folder alone
  kNotTaken,       // the claim could not be made (a missing folder, no locks on its file system)
};

/// Claims the data folder `engineFolder` (an engine path; a folder that is missing is not claimed) for the
/// rest of the process: an exclusive lock on the folder (opened for reading, so a read-only folder is
/// claimed too) and one on its lock file where that is a regular file, which the system drops when the
/// process ends, however it ends. Another process holding either lock holds the folder. The descriptors are
/// close-on-exec and closed in every child forked without an exec (platform/fork_child.h), so no other
/// program holds the claim. A folder that cannot be locked at all is not claimed (`why` says why): no copy
/// can then tell that another runs there, so none may take a file in it for a leftover.
DataFolderClaim ClaimDataFolder(std::string_view engineFolder, std::string* why);

}  // namespace platform
