#pragma once
// Test support: small movies made with libavcodec's own encoders, so no movie file is kept in the sources.
// Every frame shows its number as a row of bit blocks, with a red block at the top left and a white band
// at the top over a black bottom, so a test can read which frame it sees and whether it is upright.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

struct MovieSpec {
  enum Container { MpegPs, Avi } container = MpegPs;  // MPEG-1 video (+ MP2) / MPEG-4 Part 2 (+ PCM)
  int width = 320;
  int height = 240;
  int fps = 30;
  int frames = 90;
  bool sound = true;          // a 440 Hz tone for the whole length, 44100 Hz stereo
  int16_t amplitude = 8000;
};

/// The whole file in memory; empty when an encoder is missing.
std::vector<uint8_t> MakeMovie(const MovieSpec& recipe);

/// Frame n's picture as 24-bit RGB, top row first, 3 x width bytes a row.
std::vector<uint8_t> NumberedFrame(int n, int width, int height);

/// Reads the frame number back from 32-bit pixels (B, G, R, A in memory) of a picture whose top row is
/// `top` and whose next row down is `top + step` bytes away (step may be negative). -1 when the picture is
/// not one of ours or is upside down.
int ReadFrameNumber(const uint8_t* top, long step, int width, int height);

}  // namespace platform::testing
