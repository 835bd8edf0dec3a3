#pragma once
// The records of a saved talk state: one per manager of the talk manager (picture layers, message window
// and backlog, sound channels, choices) and the talk manager's own fields. Each record writes and reads its
// fields through the same Serialize, in the order of the save file (which is not always the order of the
// fields below).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file/archive.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::File::IArchive;
using Base::File::ISerialize;

/// Two ints stored as one 8-byte item, x (or width) first.
struct IntPair {
  int x = 0;
  int y = 0;
  bool operator==(const IntPair&) const = default;
};

/// Parameters of a particle layer.
struct ParticleInitializeInfo : ISerialize {
  std::array<std::string, 5> m_ImageFile;
  float m_fSpeed = 0.0f;
  float m_fSway = 0.0f;
  int m_nDirection = 0;
  int m_nSpread = 0;
  int m_nAmount = 0;
  float m_fX = 0.0f;
  float m_fY = 0.0f;

  void Serialize(IArchive& archive) override;
};

/// The saved state of one picture layer.
struct GraphicsData : ISerialize {
  GraphicsData();

  bool m_bUse = false;
  bool m_bShow = false;
  int m_Kind = 0;
  int m_Id = 0;
  std::string m_FileName;
  int m_AnimeFrameCount = 0;
  int m_AnimeStep = 0;
  bool m_bAnimeBlend = false;
  int m_BlendMode = 0;
  uint32_t m_Color = 0;
  IntPair m_Size;
  uint32_t m_Color2 = 0;
  int m_TextParam0 = 0;
  int m_TextParam1 = 0;
  IntPair m_SparePair;
  int m_AuraParam = 0;
  std::array<int, 3> m_ZangekiParam{};
  float m_ScrollSpeedX = 0.0f;
  float m_ScrollSpeedY = 0.0f;
  int m_ParticleType = 0;
  ParticleInitializeInfo m_ParticleInfo;
  std::array<int, 3> m_SandParam{};
  std::array<int, 3> m_RainParam{};
  std::array<int, 5> m_RainExParam{};
  IntPair m_Pos;
  int m_RotateAngle = 0;
  IntPair m_RotateCenter;
  float m_ScaleX = 1.0f;
  float m_ScaleY = 1.0f;
  IntPair m_ScaleCenter;
  int m_Bright = 256;
  std::array<float, 16> m_Matrix{};
  bool m_bBlur = false;
  int m_Blur = 0;
  int m_InMotionId = 0;
  int m_InMotionFrames = 0;
  int m_OutMotionId = 0;
  int m_OutMotionFrames = 0;
  bool m_bWave = false;
  int m_WaveSpeed = 0;
  int m_WavePitch = 0;
  int m_WaveAmplitude = 0;
  bool m_bAnimation = false;
  bool m_bAnimationLoop = false;
  std::string m_AnimationText;
  int m_AnimationFrame = 0;
  IntPair m_FinalPos;
  int m_FinalBright = 256;
  int m_FinalBlur = 0;
  float m_FinalScaleX = 1.0f;
  float m_FinalScaleY = 1.0f;
  IntPair m_FinalScaleCenter;
  int m_FinalRotateAngle = 0;
  IntPair m_FinalRotateCenter;
  std::array<int, 10> m_Reserved{};

  void Serialize(IArchive& archive) override;

  /// The fewest bytes one layer takes in a save (every string empty).
  static constexpr uint32_t kMinSavedBytes = 411;
};

struct TalkCgImageManagerData : ISerialize {
  std::vector<GraphicsData> m_Layers;
  bool m_bShake = false;
  int m_ShakeType = 0;
  bool m_bMotionBlur = false;
  int m_MotionBlur = 0;

  void Serialize(IArchive& archive) override;
};

/// One message to show.
struct MSG_INFO : ISerialize {
  int m_VoiceType = 0;
  std::string m_Name;
  std::string m_Text;
  std::string m_Voice;
  int m_Volume = 0;
  int m_Pan = 0;

  void Serialize(IArchive& archive) override;

  static constexpr uint32_t kMinSavedBytes = 24;
};

struct TalkMessageManagerData : ISerialize {
  bool m_bWindowShown = false;
  bool m_bTextShown = false;
  MSG_INFO m_Message;
  int m_CharInterval = 0;
  int m_CharValue2 = 0;
  int m_AppearMotion = 0;
  int m_AppearFrames = 0;
  int m_DisappearMotion = 0;
  int m_DisappearFrames = 0;
  int m_LogMax = 60;
  std::vector<MSG_INFO> m_Log;  // newest first

  void Serialize(IArchive& archive) override;
};

/// One sound channel.
struct SOUND_DATA : ISerialize {
  bool m_bLoop = false;
  std::string m_FileName;
  int m_Volume = 0;
  int m_Pan = 0;
  double m_Position = 0.0;

  void Serialize(IArchive& archive) override;
};

struct TalkSoundManagerData : ISerialize {
  static constexpr int kGroups = 3;
  static constexpr int kChannels = 30;
  std::array<std::array<SOUND_DATA, kChannels>, kGroups> m_Sound;

  void Serialize(IArchive& archive) override;
};

struct TalkSelectionManagerData : ISerialize {
  bool m_bSelecting = false;
  int m_Count = 0;
  std::array<std::string, 20> m_Choice;

  void Serialize(IArchive& archive) override;
};

struct TalkManagerData : ISerialize {
  TalkCgImageManagerData m_CgImage;
  TalkMessageManagerData m_Message;
  TalkSoundManagerData m_Sound;
  TalkSelectionManagerData m_Selection;
  std::string m_ScriptName;
  uint32_t m_CommandId = 0;
  bool m_bWaitFixed = false;
  bool m_bWaitHold = false;
  bool m_bWaitClickEnds = false;
  bool m_bWaitRightClickEnds = false;
  int m_WaitFrames = 0;
  bool m_bZangekiWait = false;
  bool m_bSkip = false;
  std::array<int, 200> m_Value{};

  void Serialize(IArchive& archive) override;
  /// Back to the constructed values.
  void Clear() { *this = TalkManagerData(); }
};

}  // namespace VuskGameSDK4th::GameLibrary
