#include "adventure/spark_texture.h"

#include <algorithm>

namespace VuskGameSDK4th::GameLibrary {

namespace {

using Base::Graphics::Graphics3D::FRect;

constexpr D3DFORMAT kArgb = 21;
constexpr D3DPOOL kManaged = 1;

FRect ToFRect(const RECT& r, int dx = 0, int dy = 0) {
  return {static_cast<float>(r.left + dx), static_cast<float>(r.top + dy), static_cast<float>(r.right + dx),
          static_cast<float>(r.bottom + dy)};
}

}  // namespace

bool CSparkTexture::Init(const Base::Graphics::Graphics2D::IImageFile* large,
                         const Base::Graphics::Graphics2D::IImageFile* small) {
  auto load = [](Base::Graphics::Graphics3D::CTextureMulti& texture, const char* file,
                 const Base::Graphics::Graphics2D::IImageFile* picture) {
    return picture != nullptr ? texture.LoadImage(picture, kArgb, kManaged, false)
                              : texture.Load(file, kArgb, kManaged, false);
  };
  const bool largeLoaded = load(m_Large, kLargePicture, large);
  const bool smallLoaded = load(m_Small, kSmallPicture, small);
  return largeLoaded && smallLoaded;
}

void CSparkTexture::Emit(int x, int y) {
  Spark& spark = m_Sparks.emplace_back();
  spark.x = x;
  spark.y = y;
  spark.large = m_Random.Get(2) == 0;
  spark.alpha.Init(256, 0, kFadeFrames);
  spark.life.Init(0, kFadeFrames, kLifeUpdates);
  const SIZE size = (spark.large ? m_Large : m_Small).GetSize();
  spark.dest = {x - size.cx / 2, y - size.cy / 2, x + size.cx / 2, y + size.cy / 2};
  spark.source = {0, 0, size.cx, size.cy};
}

void CSparkTexture::Update() {
  for (Spark& spark : m_Sparks) {
    spark.life.Next();
    if (spark.life.IsEnd()) spark.alive = false;
  }
  m_Sparks.remove_if([](const Spark& spark) { return !spark.alive; });
}

void CSparkTexture::Draw() {
  for (Spark& spark : m_Sparks) {
    spark.alpha.Next();
    // The counter starts at 256, one past a byte; it is stepped before every draw, so only its
    // first value could overflow the colour, and the clamp keeps even that from happening.
    const DWORD alpha = static_cast<DWORD>(std::clamp(spark.alpha.GetValue(), 0, 255));
    (spark.large ? m_Large : m_Small)
        .DrawRect(ToFRect(spark.dest, m_OffsetX, m_OffsetY), ToFRect(spark.source), alpha << 24 | 0xFFFFFFu);
  }
}

}  // namespace VuskGameSDK4th::GameLibrary
