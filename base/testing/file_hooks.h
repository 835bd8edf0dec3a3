#pragma once
// Test hooks of the file layer. Only tests see these declarations; the hooks are defined in
// base/file/file_impl.cpp beside the list of game folders, which is private to it.

#include <string>

namespace VuskGameSDK4th::Base::File {

/// Further folders whose files open as the game folder's do (the temporary game folders of tests, which
/// load by absolute names). Each Add is undone by one Remove of the same name.
void AddGameFolderForTesting(const std::string& folder);
void RemoveGameFolderForTesting(const std::string& folder);

}  // namespace VuskGameSDK4th::Base::File
