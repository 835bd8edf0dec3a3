#pragma once
// The reference of the scene-script API for game authors, written from the host's own table of functions so
// that it always says what the build binds.

#include <string>

namespace VuskGameSDK4th::GameFrameWithScript {

/// The whole reference as one markdown text.
std::string WriteScriptApiReference();

}  // namespace VuskGameSDK4th::GameFrameWithScript
