#pragma once
// The sparks a sword strike throws: each Emit puts one spark picture, large or small by chance, centred on
// the struck point; it fades out over its first 30 drawn frames and is dropped 35 updates after it was
// thrown. The slash sequence moves every spark with its screen shake through SetOffset.

#include <list>

#include "base/math/linear_counter.h"
#include "base/math/random.h"
#include "gamebase/task.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics3d/texture_multi.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::GameLibrary {

class CSparkTexture : public GameBase::ITask {
 public:
  static constexpr const char* kLargePicture = "zanobj\\zan006-000.bmp";
  static constexpr const char* kSmallPicture = "zanobj\\zan006-001.bmp";
  /// Alpha goes from 256 to 0 over this many drawn frames.
  static constexpr int kFadeFrames = 30;
  /// A spark lives this many updates.
  static constexpr int kLifeUpdates = 35;

  struct Spark {
    int x = 0, y = 0;
    bool alive = true;
    bool large = false;
    Base::Math::CLinearCounter alpha;
    Base::Math::CLinearCounter life;
    RECT dest = {0, 0, 0, 0};
    RECT source = {0, 0, 0, 0};
  };

  CSparkTexture() = default;
  ~CSparkTexture() override = default;
  CSparkTexture(const CSparkTexture&) = delete;
  CSparkTexture& operator=(const CSparkTexture&) = delete;

  /// Loads the two spark pictures, from the pictures given when they were read ahead (null: read here);
  /// false when either is missing (sparks of a missing picture draw nothing).
  bool Init(const Base::Graphics::Graphics2D::IImageFile* large = nullptr,
            const Base::Graphics::Graphics2D::IImageFile* small = nullptr);
  void Emit(int x, int y);
  void SetOffset(int x, int y) { m_OffsetX = x, m_OffsetY = y; }

  void Initialize() override {}
  /// Ages every spark and drops those whose life has run out.
  void Update() override;
  /// Fades every spark by one step and draws it.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  const std::list<Spark>& GetSparks() const { return m_Sparks; }
  /// Decides large or small; tests seed it.
  Base::Math::CRandom& GetRandom() { return m_Random; }

 private:
  std::list<Spark> m_Sparks;
  Base::Graphics::Graphics3D::CTextureMulti m_Large;
  Base::Graphics::Graphics3D::CTextureMulti m_Small;
  int m_OffsetX = 0, m_OffsetY = 0;
  Base::Math::CRandom m_Random;
};

}  // namespace VuskGameSDK4th::GameLibrary
