#pragma once
// The built sample game folder for the tests that read it. They run in build/<component>; the folder is
// build/gamedir.

#include <filesystem>

namespace gamefolder {

/// Makes the built game folder the current one and keeps the folder left in `*previous`; false, with the
/// current folder unchanged, when the game is not built.
inline bool Enter(std::filesystem::path* previous) {
  *previous = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::absolute("../gamedir");
  if (!std::filesystem::exists(folder / "cfg" / "init.ini")) return false;
  std::filesystem::current_path(folder);
  return true;
}

/// Puts `from` (a file or a whole folder) at `to` without copying the bytes where it can: folders are made
/// and files hard-linked (copied across file systems). Symbolic links would not do: the game reads nothing
/// that a link leads out of its folder to.
inline void Mirror(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::filesystem::is_directory(from)) {
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) Mirror(entry.path(), to / entry.path().filename());
    return;
  }
  std::error_code error;
  std::filesystem::create_hard_link(from, to, error);
  if (error) std::filesystem::copy_file(from, to);
}

}  // namespace gamefolder
