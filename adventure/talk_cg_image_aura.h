#pragma once
// The aura layer: a picture (usually a character) wrapped in an aura. Behind it, flames rise in strips
// placed by a small definition file beside the picture; over it, an outline picture glows with a slow pulse.
// The picture itself is drawn as a plain picture layer draws it.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_cg_image.h"
#include "base/math/random.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

/// One generation of flames on a strip's pixels: a new seed row (a band about the middle whose length grows
/// with the intensity and which sways with the phase, and random sparks beside it) and every row above it
/// moved up one row while blurring. `format` 21 takes 32-bit pixels, 26 16-bit ones; anything else, and a
/// scheme other than 0..2, leaves the pixels as they are. Rows above `firstLitRow` must hold opaque black
/// (as a strip filled black and not yet reached by the flames): the pass leaves out the rows that would rise
/// as black into black. Returns the first row that may hold anything else afterwards.
int GenerateFlames(uint8_t* bits, int32_t pitch, int width, int height, int format, int phase, int intensity,
                   int scheme, Base::Math::CRandom& random, int firstLitRow = 0);

class CAura {
 public:
  /// One strip of flames.
  struct Strip {
    int m_TextureIndex = 0;
    int m_X = 0, m_Y = 0;
    int m_Right = 0;
    int m_Height = 0;
    RECT m_Source{};
    int m_Phase = 0;
    int m_PhaseStep = 1;
    int m_Intensity = 1;
  };
  /// Strips and sizes beyond these only come from damaged files; what lies beyond is left out and logged.
  static constexpr int kMaxStrips = 16;
  static constexpr int kMaxStripSide = 1024;

  CAura() = default;
  virtual ~CAura();
  CAura(const CAura&) = delete;
  CAura& operator=(const CAura&) = delete;

  /// Reads the definition and warms every strip's flames up; false for a missing or malformed file. Strip
  /// lines that cannot make a strip are skipped with a log line.
  bool Load(const std::string& definition, int scheme);
  void Reload();
  void Release();
  /// The first draw after an update regenerates the flames (every second frame, see the shared toggle).
  void Draw();
  void SetPos(int x, int y) { m_X = x, m_Y = y; }
  void ClearStepped() { m_bStepped = false; }

  const std::list<Strip>& GetStrips() const { return m_Strips; }
  Base::Graphics::Graphics3D::CD3DTexture* GetTexture(int index) const;
  const std::string& GetDefinition() const { return m_Definition; }
  /// The generator of the sparks; tests seed it.
  Base::Math::CRandom& GetRandom() { return m_Random; }

  /// The flip that every aura layer's first draw after an update makes; flames regenerate when it is true.
  static bool GetSharedToggle();
  static void SetSharedToggle(bool on);

 private:
  /// One generation on a strip's texture; `firstLitRow` and the result as GenerateFlames takes and gives them.
  int _Generate(Base::Graphics::Graphics3D::CD3DTexture& texture, const Strip& strip, int scheme, int firstLitRow = 0);

  std::vector<std::unique_ptr<Base::Graphics::Graphics3D::CD3DTexture>> m_Textures;
  std::list<Strip> m_Strips;
  bool m_bStepped = false;
  int m_X = 0, m_Y = 0;
  std::string m_Definition;
  int m_Scheme = 0;
  Base::Math::CRandom m_Random;
};

class CAuraOutline {
 public:
  CAuraOutline() = default;
  virtual ~CAuraOutline() = default;
  CAuraOutline(const CAuraOutline&) = delete;
  CAuraOutline& operator=(const CAuraOutline&) = delete;

  bool Load(const std::string& name);
  void Release() { m_Texture.Release(); }
  bool IsValid() const { return m_Texture.IsValid(); }
  /// The pulse: alpha swings between 128 and 255 every 128 updates.
  void Update();
  void Draw();
  void SetPos(int x, int y) { m_X = x, m_Y = y; }
  int GetAlpha() const { return m_Alpha; }
  int GetPhase() const { return m_Phase; }

 private:
  Base::Graphics::Graphics3D::CTextureMulti m_Texture;
  int m_X = 0, m_Y = 0;
  int m_Phase = 0;
  int m_Alpha = 0;
};

class CTalkCgImageAura : public CTalkCgImage {
 public:
  CTalkCgImageAura() = default;
  ~CTalkCgImageAura() override;

  void Update() override;
  /// Flames behind the picture and the glowing outline over it, both only while effects are on.
  void Draw() override;
  /// The flames start again from their warm-up.
  void Restore() override;
  int GetType() const override { return kTypeAura; }
  /// Flames, the small picture and the outline, whatever the effect setting.
  bool DrawSmall() override;
  void Release() override;

  using CTalkCgImage::Load;
  /// Loads the picture, then its outline "<folder>\<name>_ol.<ext>" and, only with the outline, the flame
  /// strips of "<folder>\<name>.txt" in colour scheme 0..2. False only when the picture does not load.
  bool Load(const std::string& name, int scheme);

  /// The outline and definition names that belong to a picture.
  static std::string OutlineName(const std::string& picture);
  static std::string DefinitionName(const std::string& picture);

  CAura& GetAura() { return m_Aura; }
  CAuraOutline& GetOutline() { return m_Outline; }

 private:
  CAura m_Aura;
  CAuraOutline m_Outline;
};

}  // namespace VuskGameSDK4th::GameLibrary
