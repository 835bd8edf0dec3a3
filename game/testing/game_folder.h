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

}  // namespace gamefolder
