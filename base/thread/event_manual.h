#pragma once
// The manual-reset event: once set it lets every wait through until Reset.

#include "base/thread/event.h"

namespace VuskGameSDK4th::Base::Thread {

class CEventManual : public CEvent {
 public:
  CEventManual();
};

}  // namespace VuskGameSDK4th::Base::Thread
