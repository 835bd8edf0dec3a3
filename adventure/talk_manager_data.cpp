#include "adventure/talk_manager_data.h"

#include "adventure/record_archive.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

void Transfer(IArchive& archive, IntPair& pair) {
  archive.Serialize(pair.x);
  archive.Serialize(pair.y);
}

template <class T, size_t N>
void TransferAll(IArchive& archive, std::array<T, N>& values) {
  for (T& value : values) archive.Serialize(value);
}

// A list of records preceded by its int count; loading empties the list first and stops at a count the
// bytes left cannot hold.
template <class T>
void TransferList(IArchive& archive, std::vector<T>& list, uint32_t minEntryBytes) {
  int count = static_cast<int>(list.size());
  SerializeCount(archive, count, minEntryBytes);
  if (archive.IsStoring()) {
    for (T& entry : list) archive.Serialize(entry);
    return;
  }
  list.clear();
  list.reserve(static_cast<size_t>(count));
  const DamageWatch damaged(archive);
  for (int i = 0; i < count && !damaged(); ++i) {
    list.emplace_back();
    archive.Serialize(list.back());
  }
}

}  // namespace

void ParticleInitializeInfo::Serialize(IArchive& archive) {
  TransferAll(archive, m_ImageFile);
  archive.Serialize(m_fSpeed);
  archive.Serialize(m_fSway);
  archive.Serialize(m_nDirection);
  archive.Serialize(m_nSpread);
  archive.Serialize(m_nAmount);
  archive.Serialize(m_fX);
  archive.Serialize(m_fY);
}

GraphicsData::GraphicsData() {
  for (int i = 0; i < 4; ++i) m_Matrix[static_cast<size_t>(i * 5)] = 1.0f;
}

void GraphicsData::Serialize(IArchive& archive) {
  // The reserved words are written as zeros and whatever a file holds there is ignored.
  std::array<int, 10> reserved{};
  TransferAll(archive, reserved);

  archive.Serialize(m_bUse);
  archive.Serialize(m_bShow);
  archive.Serialize(m_Id);
  archive.Serialize(m_Kind);
  archive.Serialize(m_FileName);

  archive.Serialize(m_AnimeFrameCount);
  archive.Serialize(m_AnimeStep);
  archive.Serialize(m_bAnimeBlend);
  archive.Serialize(m_BlendMode);
  archive.Serialize(m_Color);
  Transfer(archive, m_Size);
  archive.Serialize(m_Color2);
  archive.Serialize(m_TextParam0);
  archive.Serialize(m_TextParam1);
  Transfer(archive, m_SparePair);
  archive.Serialize(m_AuraParam);
  archive.Serialize(m_ScrollSpeedX);
  archive.Serialize(m_ScrollSpeedY);
  archive.Serialize(m_ParticleType);
  archive.Serialize(m_ParticleInfo);

  TransferAll(archive, m_Matrix);

  TransferAll(archive, m_SandParam);
  TransferAll(archive, m_RainParam);
  for (int i = 0; i < 3; ++i) archive.Serialize(m_RainExParam[static_cast<size_t>(i)]);
  IntPair last{m_RainExParam[3], m_RainExParam[4]};
  Transfer(archive, last);
  m_RainExParam[3] = last.x;
  m_RainExParam[4] = last.y;

  Transfer(archive, m_Pos);
  archive.Serialize(m_RotateAngle);
  Transfer(archive, m_RotateCenter);
  archive.Serialize(m_ScaleX);
  archive.Serialize(m_ScaleY);
  Transfer(archive, m_ScaleCenter);
  archive.Serialize(m_Bright);

  archive.Serialize(m_bBlur);
  archive.Serialize(m_Blur);
  archive.Serialize(m_InMotionId);
  archive.Serialize(m_InMotionFrames);
  archive.Serialize(m_OutMotionId);
  archive.Serialize(m_OutMotionFrames);
  archive.Serialize(m_bWave);
  archive.Serialize(m_WaveSpeed);
  archive.Serialize(m_WavePitch);
  archive.Serialize(m_WaveAmplitude);
  archive.Serialize(m_bAnimation);
  archive.Serialize(m_bAnimationLoop);
  archive.Serialize(m_AnimationFrame);
  archive.Serialize(m_AnimationText);

  Transfer(archive, m_FinalPos);
  archive.Serialize(m_FinalBright);
  archive.Serialize(m_FinalBlur);
  archive.Serialize(m_FinalScaleX);
  archive.Serialize(m_FinalScaleY);
  Transfer(archive, m_FinalScaleCenter);
  archive.Serialize(m_FinalRotateAngle);
  Transfer(archive, m_FinalRotateCenter);

  TransferAll(archive, m_ZangekiParam);
}

void TalkCgImageManagerData::Serialize(IArchive& archive) {
  TransferList(archive, m_Layers, GraphicsData::kMinSavedBytes);
  archive.Serialize(m_bShake);
  archive.Serialize(m_ShakeType);
  archive.Serialize(m_bMotionBlur);
  archive.Serialize(m_MotionBlur);
}

void MSG_INFO::Serialize(IArchive& archive) {
  archive.Serialize(m_VoiceType);
  archive.Serialize(m_Name);
  archive.Serialize(m_Text);
  archive.Serialize(m_Voice);
  archive.Serialize(m_Volume);
  archive.Serialize(m_Pan);
}

void TalkMessageManagerData::Serialize(IArchive& archive) {
  archive.Serialize(m_bWindowShown);
  archive.Serialize(m_bTextShown);
  archive.Serialize(m_Message);
  archive.Serialize(m_CharInterval);
  archive.Serialize(m_CharValue2);
  archive.Serialize(m_AppearMotion);
  archive.Serialize(m_AppearFrames);
  archive.Serialize(m_DisappearMotion);
  archive.Serialize(m_DisappearFrames);
  archive.Serialize(m_LogMax);
  TransferList(archive, m_Log, MSG_INFO::kMinSavedBytes);
}

void SOUND_DATA::Serialize(IArchive& archive) {
  archive.Serialize(m_bLoop);
  archive.Serialize(m_FileName);
  archive.Serialize(m_Volume);
  archive.Serialize(m_Pan);
  archive.Serialize(m_Position);
}

void TalkSoundManagerData::Serialize(IArchive& archive) {
  for (auto& group : m_Sound)
    for (SOUND_DATA& channel : group) archive.Serialize(channel);
}

void TalkSelectionManagerData::Serialize(IArchive& archive) {
  archive.Serialize(m_bSelecting);
  archive.Serialize(m_Count);
  TransferAll(archive, m_Choice);
}

void TalkManagerData::Serialize(IArchive& archive) {
  archive.Serialize(m_CgImage);
  archive.Serialize(m_Message);
  archive.Serialize(m_Sound);
  archive.Serialize(m_Selection);
  archive.Serialize(m_ScriptName);
  archive.Serialize(m_CommandId);
  archive.Serialize(m_bWaitFixed);
  archive.Serialize(m_bWaitHold);
  archive.Serialize(m_bWaitClickEnds);
  archive.Serialize(m_bWaitRightClickEnds);
  archive.Serialize(m_WaitFrames);
  // The save keeps skip before the slash wait, the other way round from the fields.
  archive.Serialize(m_bSkip);
  archive.Serialize(m_bZangekiWait);
  TransferAll(archive, m_Value);
}

}  // namespace VuskGameSDK4th::GameLibrary
