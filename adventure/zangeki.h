#pragma once
// The five slash sequences: scripted full-screen cuts of a sword fight, each a fixed timeline of strike
// pictures, wipes, white flashes, screen shake, sparks and sound effects on an 800 x 600 screen. The common
// base runs the timeline one step per frame with waits and flashes between steps, swings the shake and
// plays the sounds; each sequence supplies its steps and how it draws.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/picture_read_ahead.h"
#include "adventure/spark_texture.h"
#include "adventure/talk_sound_factory.h"
#include "base/math/linear_counter.h"
#include "gamebase/sprite_texture.h"
#include "graphics/graphics2d/image_file.h"
#include "gamebase/task.h"

namespace VuskGameSDK4th::GameLibrary {

/// A picture of a sequence. Loading another file into it swaps in a whole new sprite, so that one read
/// ahead can take its place.
using ZangekiPicture = std::unique_ptr<GameBase::CSpriteTexture>;

/// Pictures of a sequence read and decoded ahead of it, each with its file name, in the order the sequence
/// loads them. Reading them needs no device, so any thread may do it.
using ZangekiDecoded = std::vector<std::pair<std::string, std::unique_ptr<Base::Graphics::Graphics2D::CImageFile>>>;

/// The pictures the sequence of `type` loads when it starts and in its first step (the ones it cannot read
/// ahead itself, the sparks' among them), in that order; none for a type without a sequence.
std::vector<std::string> ZangekiFirstPictures(int type, int first, int second);
/// The sound effects the sequence of `type` opens when it starts, in slot order; none for a type without a
/// sequence.
std::vector<std::string> ZangekiSounds(int type, int first, int second);
/// Reads and decodes the pictures of ZangekiFirstPictures; a file that cannot be read is left out.
ZangekiDecoded DecodeZangekiFirstPictures(int type, int first, int second);

class CZangekiBase : public GameBase::ITask {
 public:
  enum ShakeMode { kShakeNone = 0, kShakeDecaying = 1, kShakeConstant = 2 };
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 600;
  static constexpr int kSoundSlots = 10;
  /// Pictures the reader of the later steps holds decoded and not yet taken, at most: it waits for a step
  /// to take one before it reads on.
  static constexpr size_t kReadAhead = 2;
  /// Frames a cut picture takes to be wiped in.
  static constexpr int kWipeFrames = 10;
  /// The settings index of the sound-effect volume.
  static constexpr int kEffectVolumeSetting = 9;

  /// `config` (not owned) gives the effect volume; `sounds` makes the sound slots.
  CZangekiBase(CConfigData* config, SoundFactory sounds);
  ~CZangekiBase() override;
  CZangekiBase(const CZangekiBase&) = delete;
  CZangekiBase& operator=(const CZangekiBase&) = delete;

  // The effect keeps its pictures for as long as it lives: it is never suspended or restored.
  void Initialize() override {}
  /// One frame: the pictures take the shake, then either a frame of the current wait passes or the next
  /// step runs, then a frame of the flash passes and the shake swings on. A picture a step has made its
  /// texture from is let go one a frame, after the frame that used it.
  void Update() override;
  /// While a flash lasts, the whole screen white and nothing else; otherwise the sequence's own picture.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  /// Begins the sequence at step 1; what the two arguments mean is the sequence's own.
  virtual void Start(int first, int second) = 0;
  /// Before Start: pictures already decoded, which the sequence's loads of those files take instead of
  /// reading them (each once).
  void SetDecoded(ZangekiDecoded pictures) { m_Decoded = std::move(pictures); }
  /// Before Start: where the sound slots take sounds already opened on their files (the sound loader's);
  /// a slot whose file it has no sound for makes and opens its own.
  void SetOpenedSounds(OpenedSoundSource opened) { m_TakeOpened = std::move(opened); }
  /// Back to idle (step 0); the last frame stays as it was.
  virtual void Stop() { m_Step = 0; }
  virtual bool IsFinished() const { return m_Step == 0; }

  int GetStep() const { return m_Step; }
  int GetFlashFrames() const { return m_FlashFrames; }
  int GetWaitFrames() const { return m_WaitFrames; }
  int GetShakeMode() const { return m_ShakeMode; }
  POINT GetShakeOffset() const { return {m_ShakeX, m_ShakeY}; }
  /// The sequence's own pictures in drawing order; null past the last.
  virtual const GameBase::CSpriteTexture* GetPicture(int index) const = 0;

 protected:
  /// Every frame, before the step: hands the shake offset to the pictures (and sparks) and updates them.
  virtual void UpdateObjects() = 0;
  /// One step of the timeline.
  virtual void Step() = 0;
  virtual void DrawSequence() = 0;

  /// Resets the shake and, for a shaking mode, computes its first offset at once.
  void SetShake(int mode);
  void SetFlash(int frames) { m_FlashFrames = frames; }
  void SetWait(int frames) { m_WaitFrames = frames; }
  /// Opens a file in a sound slot: the sound opened ahead on it, or the slot's own (made on first use).
  void OpenSE(int slot, const char* file);
  /// Plays a slot once from the start at `volume` percent of the effect volume, centred.
  void PlaySE(int slot, int volume);
  /// Fills the whole 800 x 600 screen.
  static void FillScreen(DWORD color);
  /// Begins reading ahead the pictures the later steps load, in the order they load them; those already
  /// decoded (SetDecoded) are not read again.
  void ReadAhead(std::vector<std::string> files);
  /// Loads `file` into `picture` (from a picture decoded ahead, or read ahead when the reader holds it),
  /// placed at (x, y) with `alpha`.
  void LoadAt(ZangekiPicture& picture, const char* file, int x = 0, int y = 0, int alpha = 255);
  /// The picture of `file` decoded ahead (SetDecoded), leaving that list; null when there is none.
  std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> TakeDecoded(const char* file);

  int m_Step = 0;

 private:
  // The offset for the current count.
  void _ComputeShake();
  // The offset for the current count, then one more update counted.
  void _UpdateShake();

  int m_ShakeMode = kShakeNone;
  int m_ShakeX = 0, m_ShakeY = 0;
  int m_ShakeCount = 0;
  int m_FlashFrames = 0;
  int m_WaitFrames = 0;
  CConfigData* m_pConfig;
  SoundFactory m_MakeSound;
  std::array<std::unique_ptr<Base::Sound::CSoundEx>, kSoundSlots> m_Sounds;
  ZangekiDecoded m_Decoded;
  OpenedSoundSource m_TakeOpened;
  // Pictures whose textures are made: letting a large one go gives its pages back to the system, which
  // costs as much as a part of a frame, so they go one a frame.
  std::vector<std::unique_ptr<Base::Graphics::Graphics2D::CImageFile>> m_Spent;
  CPictureReadAhead m_Loader{kReadAhead, THREAD_PRIORITY_NORMAL};
};

/// A sequence with one full-screen cut picture that is wiped in from an edge and may zoom out.
class CZangekiCutBase : public CZangekiBase {
 public:
  enum Wipe { kFromTop = 0, kFromBottom = 1, kFromLeft = 2, kFromRight = 3 };
  /// The number of cut pictures.
  static constexpr int kCutTypes = 12;

  using CZangekiBase::CZangekiBase;

  const GameBase::CSpriteTexture* GetPicture(int index) const override {
    return index == 0 ? m_Picture.get() : nullptr;
  }
  int GetWipe() const { return m_Wipe; }

 protected:
  void UpdateObjects() override;
  /// Loads cut `type` and starts its wipe from the edge the cut belongs to. A type without a picture keeps
  /// the picture and edge there were (a fresh sequence wipes from the top).
  void LoadCut(int type);
  /// One frame of the wipe; true once it has ended.
  bool WipeFrame();
  /// Starts a zoom-out from the full screen that grows by (x, y) on each side while fading out.
  void StartZoomOut(int x, int y, int frames);
  /// One frame of the zoom-out; true once it has ended.
  bool ZoomOutFrame();
  /// The background, then the picture.
  void DrawOver(DWORD background);

  /// The file of cut `type`; null for a type without a picture.
  static const char* CutFile(int type);

  ZangekiPicture m_Picture = std::make_unique<GameBase::CSpriteTexture>();

 private:
  int m_Wipe = kFromTop;
  Base::Math::CLinearCounter m_WipeCounter;
  Base::Math::CLinearCounter m_ZoomX, m_ZoomY, m_ZoomAlpha;
};

/// Three strikes with sparks, a wipe and a white-out zoom (type 0; both arguments unused).
class CZangeki1 final : public CZangekiBase {
 public:
  using CZangekiBase::CZangekiBase;
  void Start(int first, int second) override;
  const GameBase::CSpriteTexture* GetPicture(int index) const override;
  const CSparkTexture& GetSparks() const { return m_Sparks; }
  CSparkTexture& GetSparks() { return m_Sparks; }

 protected:
  void UpdateObjects() override;
  void Step() override;
  void DrawSequence() override;

 private:
  // The three strikes, the cut wiped in after them and the last cut that zooms out.
  ZangekiPicture m_StrikeA = std::make_unique<GameBase::CSpriteTexture>();
  ZangekiPicture m_StrikeB = std::make_unique<GameBase::CSpriteTexture>();
  ZangekiPicture m_StrikeC = std::make_unique<GameBase::CSpriteTexture>();
  ZangekiPicture m_Cut = std::make_unique<GameBase::CSpriteTexture>();
  ZangekiPicture m_Final = std::make_unique<GameBase::CSpriteTexture>();
  Base::Math::CLinearCounter m_Counter1, m_Counter2, m_Counter3;
  CSparkTexture m_Sparks;
};

/// One cut wiped in over black, then a flash (type 1; Start(flag, cut type)).
class CZangeki2 final : public CZangekiCutBase {
 public:
  using CZangekiCutBase::CZangekiCutBase;
  void Start(int flag, int cutType) override;

 protected:
  void Step() override;
  void DrawSequence() override;
};

/// Three cuts in a row, the last zooming out on white (type 2; Start(flag, unused)).
class CZangeki3 final : public CZangekiCutBase {
 public:
  using CZangekiCutBase::CZangekiCutBase;
  void Start(int flag, int unused) override;

 protected:
  void Step() override;
  void DrawSequence() override;
};

/// A wipe, a run of three crushing blows and two slow zooms (type 3; both arguments unused).
class CZangeki4 final : public CZangekiBase {
 public:
  using CZangekiBase::CZangekiBase;
  void Start(int first, int second) override;
  const GameBase::CSpriteTexture* GetPicture(int index) const override;

 protected:
  void UpdateObjects() override;
  void Step() override;
  void DrawSequence() override;

 private:
  ZangekiPicture m_A = std::make_unique<GameBase::CSpriteTexture>();
  ZangekiPicture m_B = std::make_unique<GameBase::CSpriteTexture>();
  Base::Math::CLinearCounter m_Counter1, m_Counter2, m_Counter3;
};

/// One cut wiped in, a clash and a zoom-out on white (type 4; Start(unused, cut type)).
class CZangeki5 final : public CZangekiCutBase {
 public:
  using CZangekiCutBase::CZangekiCutBase;
  void Start(int unused, int cutType) override;

 protected:
  void Step() override;
  void DrawSequence() override;

 private:
  int m_CutType = 0;
};

/// The sequence of a slash type 0 to 4; null for any other type.
std::unique_ptr<CZangekiBase> MakeZangeki(int type, CConfigData* config, SoundFactory sounds);

}  // namespace VuskGameSDK4th::GameLibrary
