#include "adventure/save_slot.h"

#include <cstdio>

#include "base/auxiliary/debug_print.h"
#include "platform/durable_file.h"
#include "platform/text_encoding.h"
#include "platform/win_file.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

bool IsFile(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE find = FindFirstFileA(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string SetAsidePictureName(const std::string& picturePath) {
  return platform::TemporaryNameFor(picturePath + ".old");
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
      Base::Auxiliary::DebugPrint("スロットの古いサムネイルを外せません[%s]", picturePath.c_str());
  };
  if (!writeSave(clearPicture)) {
    // The slot keeps its old save, and with it its own picture.
    if (setAside && !MoveFileExA(aside.c_str(), picturePath.c_str(), MOVEFILE_REPLACE_EXISTING))
      Base::Auxiliary::DebugPrint("スロットのサムネイルを戻せません[%s]", picturePath.c_str());
    return false;
  }
  // A writer that never asked still leaves no old picture beside its save.
  if (!cleared) clearPicture();
  if (setAside) DeleteFileA(aside.c_str());
  if (writePicture && !writePicture())
    Base::Auxiliary::DebugPrint("スロットのサムネイルを保存できません (サムネイルなしのセーブです)[%s]",
                                picturePath.c_str());
  return true;
}

void TellSlotNotSaved(int slotNumber, const std::string& savePath, HWND owner) {
  Base::Auxiliary::DebugPrint("スロット %d にセーブできませんでした[%s]", slotNumber, savePath.c_str());
  const std::string text = "スロット " + std::to_string(slotNumber) +
                           " にセーブできませんでした。このスロットは前のままです。\n" + savePath +
                           "\nディスクの空きと、データフォルダに書き込めるかどうかを確かめてください。";
  TellPlayerOfUnsavedData(text, owner);
}

void TellPlayerOfUnsavedData(const std::string& text, HWND owner) {
  std::fprintf(stderr, "%s\n", platform::SjisToUtf8(text).c_str());
  MessageBoxA(owner, text.c_str(), "警告", MB_OK | MB_ICONWARNING);
}

}  // namespace VuskGameSDK4th::GameLibrary
