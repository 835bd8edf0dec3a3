#pragma once
// CDebugStringLayer3D: the on-screen overlay of frame rate and process counters that the game draws on top
// of every frame when "DebugMode" is set. It starts invisible; F6 hides it, F7 shows it half transparent,
// F8 opaque. Values are recomputed every 16th frame, so they can be read.

#include <cstdint>

#include "base/timer/timer.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureText;

class CDebugStringLayer3D {
 public:
  static constexpr int kPlaces = 20;
  static constexpr int kRows = 14;
  static constexpr int kSamples = 15;

  /// Renders the digits and the 14 labels (needs the calling thread's device) and says how to show it.
  CDebugStringLayer3D();
  virtual ~CDebugStringLayer3D();
  CDebugStringLayer3D(const CDebugStringLayer3D&) = delete;
  CDebugStringLayer3D& operator=(const CDebugStringLayer3D&) = delete;

  /// At the start of each active frame: restarts the stopwatch the frame time is read from.
  void UpdateTimer();
  /// Inside the scene, after everything else: refresh (every 16th call), keys, then the rows. Always true.
  bool Draw();
  /// After Present: the frame's time in milliseconds into the ring of the last 15.
  void SampleFrameTime();

  int GetAlpha() const { return m_Alpha; }
  int GetValue(int row) const { return row >= 0 && row < kRows ? m_Values[row] : 0; }

 private:
  void _CreateDigits();
  void _CreateLabel(int row, const char* text);
  void _ReleaseDigits();
  void _ReleaseLabel(int row);
  void _ReleaseLabels();
  void _DrawLabel(int row, int x, int y);
  void _DrawNumber(int value, int x, int y);
  void _Refresh();
  uint32_t _Color() const;

  CTextureText* m_Places[kPlaces] = {};
  CTextureText* m_Digits[10] = {};
  int m_Alpha = 0;
  int m_Values[kRows] = {};
  uint32_t m_Times[kSamples] = {};
  int m_NextSample = 0;
  Timer::CTimer m_Timer;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
