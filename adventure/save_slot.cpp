#include "adventure/save_slot.h"

#include <cstdint>
#include <cstdio>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "platform/durable_file.h"
#include "platform/text_encoding.h"
#include "platform/win_file.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

bool FindFile(const std::string& path, WIN32_FIND_DATAA* found) {
  const HANDLE find = FindFirstFileA(path.c_str(), found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFile(const std::string& path) {
  WIN32_FIND_DATAA found{};
  return FindFile(path, &found);
}

uint64_t LastWrite(const WIN32_FIND_DATAA& found) {
  return (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A slot's old picture found set aside at start goes back to its name when the save beside it is still the
// one it shows. A slot's picture is written just after its save, and the next save of the slot later still,
// so the save is newer than the picture only when a new save took the old one's place: the picture then
// shows a save that is gone, and goes.
bool PutBackSetAsidePicture(const std::string& temporaryPath) {
  const std::string suffix = SetAsidePictureName("");
  if (!EndsWith(temporaryPath, ".bmp" + suffix)) return false;
  const std::string picture = temporaryPath.substr(0, temporaryPath.size() - suffix.size());
  const std::string save = picture.substr(0, picture.size() - 3) + "sav";
  WIN32_FIND_DATAA aside{}, saved{};
  if (IsFile(picture) || !FindFile(temporaryPath, &aside) || !FindFile(save, &saved) ||
      LastWrite(saved) > LastWrite(aside))
    return false;
  // Never over a picture: the move fails instead when one has come meanwhile, and the old one then goes.
  return MoveFileExA(temporaryPath.c_str(), picture.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

std::string SetAsidePictureName(const std::string& picturePath) {
  return platform::TemporaryNameFor(picturePath + ".old");
}

int TidyDataFolderAtStart(const std::string& dataFolder) {
  return platform::RemoveStaleTemporaryFiles(dataFolder, &PutBackSetAsidePicture);
}

bool WriteSaveSlot(const std::string& savePath, const std::string& picturePath, const SaveWriter& writeSave,
                   const std::function<bool()>& writePicture) {
  // The old picture leaves its name just before the new save takes the slot's, once the save is ready: a
  // save cut short while it is made keeps its picture. Both names lie in one folder, which the save's
  // replacement syncs, so the move reaches the disk no later than the new save does.
  const std::string aside = SetAsidePictureName(picturePath);
  bool cleared = false, setAside = false;
  const auto clearPicture = [&] {
    cleared = true;
    if (!IsFile(picturePath)) return;
    setAside = MoveFileExA(picturePath.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    // A picture that cannot be moved cannot stay either: without it the slot only lacks a picture.
    if (!setAside && !DeleteFileA(picturePath.c_str()))
      Base::Auxiliary::DebugPrint("スロットの古いサムネイルを外せません[%s]", Base::Auxiliary::PathForPeople(picturePath).c_str());
  };
  if (!writeSave(clearPicture)) {
    // The slot keeps its old save, and with it its own picture.
    if (setAside && !MoveFileExA(aside.c_str(), picturePath.c_str(), MOVEFILE_REPLACE_EXISTING))
      Base::Auxiliary::DebugPrint("スロットのサムネイルを戻せません[%s]", Base::Auxiliary::PathForPeople(picturePath).c_str());
    return false;
  }
  // A writer that never asked still leaves no old picture beside its save.
  if (!cleared) clearPicture();
  if (setAside) DeleteFileA(aside.c_str());
  if (writePicture && !writePicture())
    Base::Auxiliary::DebugPrint("スロットのサムネイルを保存できません (サムネイルなしのセーブです)[%s]",
                                Base::Auxiliary::PathForPeople(picturePath).c_str());
  return true;
}

void TellSlotNotSaved(int slotNumber, const std::string& savePath, HWND owner) {
  const std::string where = Base::Auxiliary::PathForPeople(savePath);
  Base::Auxiliary::DebugPrint("スロット %d にセーブできませんでした[%s]", slotNumber, where.c_str());
  const std::string text = "スロット " + std::to_string(slotNumber) +
                           " にセーブできませんでした。このスロットは前のままです。\n" + where +
                           "\nディスクの空きと、データフォルダに書き込めるかどうかを確かめてください。";
  TellPlayerOfUnsavedData(text, owner);
}

void TellPlayerOfUnsavedData(const std::string& text, HWND owner) {
  std::fprintf(stderr, "%s\n", platform::SjisToUtf8(text).c_str());
  MessageBoxA(owner, text.c_str(), "警告", MB_OK | MB_ICONWARNING);
}

}  // namespace VuskGameSDK4th::GameLibrary
