#pragma once
// Inside the movie layer: what its sources share.

#include <memory>
#include <string>

#include "platform/dshow/dshow.h"

namespace platform::dshow {

/// Through the opener SetMovieOpener installed, else a plain file.
std::unique_ptr<IMovieReader> OpenMovie(const std::string& name);
/// One line about a movie, to the sink SetMovieLogSink installed.
void LogMovie(const std::string& line);

HRESULT CreateFilterGraphObject(REFIID riid, void** object);

}  // namespace platform::dshow
