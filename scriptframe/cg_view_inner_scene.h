#pragma once
// The CG viewer of the script frame, opened over the gallery: the pictures of one entry full screen, one at
// a time, under a control plate with five buttons and a "current / total" number that can be slid away. It
// steps through the unlocked pictures, on to the next unlocked entries and categories, runs them as a slide
// show, and tells the gallery where it stopped.

#include <cstdint>
#include <memory>

#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"
#include "graphics/graphics3d/texture_multi.h"
#include "scriptframe/config_mater.h"
#include "scriptframe/gallery_page.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteCgViewInnerScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr const char* kLayoutFile = "cfg\\CgViewSceneInner.ini";
  static constexpr int kButtons = 10;
  /// The slide show moves on after this many frames.
  static constexpr int kAutoFrames = 300;
  static constexpr int kPlateSteps = 10;
  enum Button : int32_t { kAuto = 0, kNextSub = 1, kNextCg = 2, kWindow = 3, kExit = 4 };
  enum PlateState : int32_t { kPlateStill = 0, kPlateHiding = 1, kPlateShowing = 2 };

  CExecuteCgViewInnerScene() = default;
  ~CExecuteCgViewInnerScene() override;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override { _ForEachPart(&GameBase::ITask::Restore); }
  void Suspend() override { _ForEachPart(&GameBase::ITask::Suspend); }
  void Resume() override { _ForEachPart(&GameBase::ITask::Resume); }
  void Finalize() override;
  void DrawCapture() override { Draw(); }
  void OnUpdateConfig(GameLibrary::CConfigData&) override {}

  // The steps; each leaves the selection on an unlocked picture when there is one.
  void SelectCategory(int category);
  void SelectEntry(int entry);
  void SelectPicture(int picture);
  /// As SelectPicture, but wraps round to the entry's first unlocked picture.
  void NextPictureInEntry(int picture);
  void LoadPicture();

  int GetCategory() const { return m_Category; }
  int GetEntry() const { return m_Entry; }
  int GetPicture() const { return m_Picture; }
  int GetPictureCount() const { return m_PictureCount; }
  bool IsAuto() const { return m_Auto; }
  int GetPlateStep() const { return m_PlateStep; }
  CGameScript_ButtonSpriteTask* GetButton(int i) const { return i >= 0 && i < kButtons ? m_Buttons[i].get() : nullptr; }
  /// The glyphs the number shows, in the order of the layout's positions (total's ones and tens, the
  /// separator, the current number's ones and tens).
  void GetNumberGlyphs(int (&glyphs)[5]) const;

 private:
  bool _IsUnlocked(int category, int entry, int picture) const;
  bool _IsEntryUnlocked(int category, int entry) const;
  bool _IsCategoryUnlocked(int category) const;
  void _ReadLayout();
  void _HoverRule(int index);
  void _ForEachPart(void (GameBase::ITask::*slot)());
  void _Leave();

  int32_t m_Category = 0;
  int32_t m_Entry = 0;
  int32_t m_Picture = 0;
  int32_t m_PictureCount = 0;
  int32_t m_AutoFrames = 0;
  bool m_Auto = false;
  Base::Graphics::Graphics3D::CTextureMulti m_Picture1;
  Base::Graphics::Graphics3D::CTextureMulti m_Picture2;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pPlate;
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_Buttons[kButtons];
  std::unique_ptr<CMenuHints> m_pHints;
  std::unique_ptr<CConfigNumber> m_pNumber;
  int32_t m_NumberPos[5][2] = {};
  Base::Math::CQuadraticCounter m_PlateOffsetX;
  Base::Math::CQuadraticCounter m_PlateOffsetY;
  Base::Math::CLinearCounter m_PlateAlpha;
  int32_t m_PlateStep = 0;
  int32_t m_PlateState = kPlateStill;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
