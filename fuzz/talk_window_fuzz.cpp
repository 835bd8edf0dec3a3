// The talk screen's text-driven parts: the message window laid out by forged "Msg" and "Select" keys of
// "cfg\init.ini" and a forged message-button file, showing a forged speaker name and message through the
// typewriter into the backlog; the choices built from a forged list of picture names; and the voice list a
// script command gives as text. The input holds, separated by NUL bytes: the key file, the button file, the
// name, the message, then the choice list (one name a line, also read as the voice list).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/trans_sound_commands.h"
#include "base/appframe/initializer_script.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "platform/win_user.h"

using namespace VuskGameSDK4th;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

// Steps every frame and draws the first and the last: a frame between them draws what those two draw (a
// message part-way through its typewriter, the window moving) and under the sanitizers drawing was most of an
// input's time.
void Frames(GameBase::ITask& task, int count) {
  for (int i = 0; i < count; ++i) {
    task.Update();
    if (i == 0 || i == count - 1) fuzzdevice::Frame([&] { task.Draw(); });
  }
}

}  // namespace

// fontconfig loses a block while parsing its own configuration files, once a process (as tools/lsan.supp
// says for the tests); the leak check at exit would take it for a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  {
    const fuzzfile::InGameFolder folder("talk_window_fuzz");
    fuzzfile::WritePicture("pic.bmp", 48, 36);
  }
  fuzzdevice::Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("talk_window_fuzz");
  static Base::Graphics::Graphics3D::CTextureTextPool* pool = new Base::Graphics::Graphics3D::CTextureTextPool;
  const std::vector<std::string> parts = fuzzfile::Split(data, size, 5);
  if (!fuzzfile::WriteText("cfg/init.ini", parts[0]) || !fuzzfile::WriteText("cfg/msg_button.ini", parts[1]))
    return 0;
  Base::AppFrame::CInitializerScript init;
  init.Load("cfg\\init.ini");
  // Every character of the message is a text of the font's size, rendered pixel by pixel: under the
  // sanitizers a message at a size between the device's height and the largest screen (texts beyond it are
  // refused) costs seconds a character, and the run stops at a time-out. Nothing larger than this device's
  // screen shows more, so those sizes are left out; the larger ones are still read.
  const int64_t fontSize = std::abs(int64_t{init.GetInt("MsgFontSize")});
  if (fontSize > fuzzdevice::kHeight && fontSize <= kMaxDisplayModeSide) return 0;
  CConfigData config(init);
  config.Reset();

  {
    CTalkMessageManager manager(&config, (size & 1) != 0, init, "cfg\\msg_button.ini");
    manager.SetTextPool(pool);
    MSG_INFO message;
    message.m_Name = parts[2];
    message.m_Text = parts[3];
    manager.AddMessage(message);
    manager.ShowWindowAndText();
    Frames(manager, 24);
    for (int id = 0; id < CTalkMessageManager::kButtons; ++id) {
      manager.IsButtonEnter(id);
      manager.PushButtonDown(id);
    }
    manager.InputToWindow(fuzzdevice::kWidth / 2, fuzzdevice::kHeight - 20, true);
    manager.StepText();
    manager.OpenLog();
    manager.LogOlder();
    Frames(manager, 2);
    manager.CloseLog();
    manager.HideWindow();
    Frames(manager, 4);
  }

  std::vector<std::string> choices;
  std::istringstream lines(parts[4]);
  for (std::string line; std::getline(lines, line);) choices.push_back(line);
  CTalkSelectionManager selection(&config, init);
  selection.SetChoices(choices);
  selection.Show();
  Frames(selection, 2);
  for (int y = 0; y < fuzzdevice::kHeight; y += 40) selection.InputToChoices(fuzzdevice::kWidth / 2, y, y == 80);
  selection.Hide();
  ParseVoiceList(parts[4]);
  return 0;
}
