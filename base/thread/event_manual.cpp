#include "base/thread/event_manual.h"

namespace VuskGameSDK4th::Base::Thread {

CEventManual::CEventManual() : CEvent(true) {}

}  // namespace VuskGameSDK4th::Base::Thread
