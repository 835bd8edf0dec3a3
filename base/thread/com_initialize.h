#pragma once
// COM use per thread, counted: every creator of a COM object calls ComInitialize first and
// ComUninitialize when done, and only the first and the last call of a thread reach COM itself.

namespace VuskGameSDK4th::Base::Thread {

/// True when COM is usable on the calling thread; a failure keeps no count for the thread.
bool ComInitialize();
/// Gives back one use; the thread's last one uninitialises COM.
void ComUninitialize();

}  // namespace VuskGameSDK4th::Base::Thread
