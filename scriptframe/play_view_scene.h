#pragma once
// The replay gallery of the script frame: the CG gallery's page over the replay table. An entry is
// unlocked by its replay flag; pushing its frame changes only the frame's look.

#include "scriptframe/cg_view_scene.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecutePlayViewScene : public CExecuteCgViewScene {
 public:
  static constexpr const char* kLayoutFile = "cfg\\PlayViewScene.ini";

 protected:
  std::vector<Entry> _Entries(int category) const override;
  const char* _LayoutFileName() const override { return kLayoutFile; }
  int _OwnButton() const override { return kButtonGotoPlayView; }
  void _OnEntryPushed(int) override {}
  bool _UsesSelection() const override { return false; }
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
