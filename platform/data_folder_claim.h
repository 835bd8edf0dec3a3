#pragma once
// One running game on a data folder. The one-instance locks of a game (base/appframe/single_app.h, the
// game's named mutex) live in the user's runtime folder, which differs between sessions (another login, a
// shell from su, ssh or cron, where it may be unset); the data folder is named by the data home alone. The
// claim is a lock on a file in the data folder itself, so that two copies that meet there find each other
// before either tidies or writes the folder, whatever their runtime folders.

#include <string>
#include <string_view>

namespace platform {

/// The lock file's name in the data folder: hidden, and no name a writer of the engine replaces or the
/// start's tidying removes.
inline constexpr char kDataFolderClaimName[] = ".lock";

enum class DataFolderClaim {
  kTaken,          // this process holds the folder until it ends
  kHeldByAnother,  // another running process holds it: this one must leave the folder alone
  kNotTaken,       // the claim could not be made (a read-only folder, no locks on its file system)
};

/// Claims the data folder `engineFolder` (an engine path; a folder that is missing is not claimed) for the
/// rest of the process: an exclusive lock on its lock file, which the system drops when the process ends, however
/// it ends. The file is opened close-on-exec, so no program this one starts holds the claim. A folder whose
/// lock file cannot be made or locked is not claimed (`why` says why): a read-only folder is neither tidied
/// nor written by any copy, so two of them can share it.
DataFolderClaim ClaimDataFolder(std::string_view engineFolder, std::string* why);

}  // namespace platform
