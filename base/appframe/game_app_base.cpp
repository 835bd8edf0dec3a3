#include "base/appframe/game_app_base.h"

namespace VuskGameSDK4th::Base::AppFrame {

CGameAppBase::~CGameAppBase() {
  Stop();
  Join();
}

void CGameAppBase::CreateWindowObject() {
  DestroyWindowObject();
  SetWindowObject(new CGameWindowEx(this));
}

}  // namespace VuskGameSDK4th::Base::AppFrame
