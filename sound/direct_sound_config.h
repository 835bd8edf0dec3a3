#pragma once
// Four process-wide switches that decide the capabilities of every secondary buffer made from now on.

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundConfig {
 public:
  /// Pan control (DSBCAPS_CTRLPAN): on, no setter.
  static bool IsCtrlPan();
  /// Frequency control (DSBCAPS_CTRLFREQUENCY): off, no setter, so SetFrequency on a buffer fails.
  static bool IsCtrlFrequency();
  /// DSBCAPS_GLOBALFOCUS: on at creation; the game switches it off so that it falls silent while inactive.
  static bool IsGlobalFocus();
  static void SetGlobalFocus(bool on);
  /// Off means DSBCAPS_LOCSOFTWARE; every device initialisation sets it from the device's capabilities.
  static bool IsHardwareMixing();
  static void SetHardwareMixing(bool on);

  class _InnerConfig;
};

}  // namespace VuskGameSDK4th::Base::Sound
