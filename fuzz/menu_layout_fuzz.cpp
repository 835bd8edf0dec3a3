// The menus' layout files: the confirmation boxes of "cfg\MessageBox.ini" (every box opened, shown, fed the
// mouse, drawn and closed) and button sections as every menu reads them, with their hint pictures set,
// shown and drawn. The input holds, separated by a NUL byte: the box file, then a layout of "#button"
// sections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file/script_reader.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/menu_layout.h"
#include "scriptframe/message_box_task.h"

using namespace VuskGameSDK4th;
using namespace VuskGameSDK4th::GameFrameWithScript;

namespace {

// Every frame is stepped, only the last one drawn: the drawing is the software rasterizer's work, the same
// for any input, and a frame drawn per step would make an input cost a second.
template <typename Task>
void Frames(Task& task, int count) {
  for (int i = 0; i < count; ++i) task.Update();
  fuzzdevice::Frame([&] { task.Draw(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  // The entropic schedule's bookkeeping over the many edges an input reaches cost as much as the input itself.
  fuzzfile::AddFlagUnlessGiven(argc, argv, "-entropic=0");
  {
    const fuzzfile::InGameFolder folder("menu_layout_fuzz");
    fuzzfile::WritePicture("pic.bmp", 48, 36);
  }
  fuzzdevice::Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("menu_layout_fuzz");
  static GameBase::CTexturePool* pool = new GameBase::CTexturePool;
  const std::vector<std::string> parts = fuzzfile::Split(data, size, 2);
  if (!fuzzfile::WriteText("cfg/MessageBox.ini", parts[0])) return 0;

  {
    CGameScript_MessageBoxTask box(pool, fuzzdevice::kWidth, fuzzdevice::kHeight);
    for (int index = -1; index <= 3; ++index) {
      if (!box.Open(index)) continue;
      box.Show();
      for (int frame = 0; frame < 8; ++frame) {
        box.UpdateInput(fuzzdevice::kWidth / 2, fuzzdevice::kHeight / 2 + frame, frame == 6);
        box.Update();
        if (frame == 0 || frame == 7) fuzzdevice::Frame([&] { box.Draw(); });  // opening, then open
      }
      for (int i = -1; i <= MessageBoxDef::kButtons; ++i) {
        box.IsButtonEnter(i);
        box.IsButtonPushDown(i);
      }
      box.Close();
      Frames(box, 8);
    }
  }

  Base::File::CScriptReader reader;
  reader.OpenFromMemory(parts[1].data(), static_cast<uint32_t>(parts[1].size()));
  CMenuHints hints(pool);
  std::string key[1];
  for (int slot = 0; reader.ReadLine(1, key);) {
    if (key[0] != "#button") continue;
    CLayoutSection section(reader, "layout", key[0]);
    const LayoutButton button = ReadLayoutButton(section);
    hints.Set(slot, button.hintFile, button.hintX, button.hintY, button.hintKind);
    hints.Show(slot);
    hints.Update();
    slot = (slot + 1) % CMenuHints::kSlots;
  }
  hints.HideAll();
  Frames(hints, 3);
  return 0;
}
