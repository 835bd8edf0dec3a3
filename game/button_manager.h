#pragma once
// The buttons of a menu page in one list: the mouse goes to the first button under the cursor only, a
// button's help picture shows while the cursor rests on it (drawn when the tutorial setting is on), and all
// buttons can move and fade in or out together. The owner sets the state; pages set "shown" right after
// adding their buttons.

#include <vector>

#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"
#include "base/template/mediator.h"
#include "gamebase/button.h"
#include "gamebase/motion_texture.h"
#include "gamebase/task.h"

class CApp;

class CButtonManager : public VuskGameSDK4th::GameBase::ITask, public VuskGameSDK4th::Base::Template::mediator<CApp> {
 public:
  enum State { kHidden = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };

  struct Record {
    VuskGameSDK4th::GameBase::IButton* button = nullptr;           // not owned
    VuskGameSDK4th::GameBase::CMotionTextureBase* help = nullptr;  // not owned; may be null
    VuskGameSDK4th::Base::Math::CQuadraticCounter progress;       // drives the movement
    VuskGameSDK4th::Base::Math::CLinearCounter x;                 // offset in 1/100 pixel
    VuskGameSDK4th::Base::Math::CLinearCounter y;
    VuskGameSDK4th::Base::Math::CLinearCounter alpha;             // 0..255 while moving
    int alphaScale = 255;                                         // multiplies every drawn alpha / 255
  };

  CButtonManager() = default;
  explicit CButtonManager(CApp* app) : mediator<CApp>(app) {}
  ~CButtonManager() override { m_Records.clear(); }

  void AddButton(VuskGameSDK4th::GameBase::IButton* button, VuskGameSDK4th::GameBase::CMotionTextureBase* help);
  /// Only the first button whose hit rectangle holds the cursor takes it; the others get no input.
  void UpdateInput(bool click, int x, int y);

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  int m_State = kHidden;

  int GetCount() const { return static_cast<int>(m_Records.size()); }
  Record& GetRecord(int index) { return m_Records[static_cast<size_t>(index)]; }

 private:
  std::vector<Record> m_Records;
};
