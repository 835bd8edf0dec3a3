#pragma once
// An engine thread is attached to the application of the thread that made it, so that code which looks
// its window up by thread finds the same one from either. Applications belong to the application frame,
// which sits above this layer: its manager registers the attaching step when it is built, and until then
// there is no application to attach to, so attaching does nothing.

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Thread {

using ApplicationAttacher = void (*)(DWORD ownerThreadId);

/// Any thread; null switches attaching off.
void SetApplicationAttacher(ApplicationAttacher attacher);
/// Called on the thread to attach: joins it to the application of `ownerThreadId`, if there is one.
void AttachToApplicationOf(DWORD ownerThreadId);

}  // namespace VuskGameSDK4th::Base::Thread
