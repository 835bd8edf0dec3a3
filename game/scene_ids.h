#pragma once
// The ids the game's scene control makes scenes by. Every scene change of the game names one of them.

namespace SceneId {
enum : int {
  kLogo = 2,
  kTitle = 3,
  kMainMenu = 4,
  kDataLoad = 5,
  kDataSave = 6,
  kDataLoadAgain = 7,
  kDataSaveAgain = 8,
  kCgView = 9,
  kCgViewer = 10,
  kPlayView = 11,
  kSoundView = 12,
  kConfig = 13,
  kAdvNewGame = 14,
  kAdvFromChapterOne = 15,
  kAdvRestore = 16,
  kJumpToExit = 17,
  kJumpToTitle = 18,
  kJumpToGameMainBegin = 19,
  kJumpToGameMainMain = 20,
  kJumpToGameMainRestore = 21,
  kBeginScript = 22,
};
}  // namespace SceneId

// The transitions of the game's scene changes: a cut, and the fade over 30 frames (menus, calls and
// returns) or 60 frames (the title, the exit and a new game).
namespace SceneTrans {
constexpr int kCut = 0;
constexpr int kFade = 1;
constexpr int kMenuFrames = 30;
constexpr int kLongFrames = 60;
}  // namespace SceneTrans
