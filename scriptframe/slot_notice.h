#pragma once
// What the save and load pages of both starts write on the screen themselves, in the game's own font, where
// the game folder's pictures have nothing to say: the stand-in of a slot whose save has no picture (a plain
// plate with the date and time of the save, so the slot never reads as an empty one), and a notice over the
// page that tells the player why a click did not do what it asked.

#include <cstdint>
#include <string>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/texture_text.h"

namespace VuskGameSDK4th::GameFrameWithScript {

/// The date and time of a save (its system data 0 to 5: year, month, day, hour, minute, second) as a slot
/// without a picture shows them, in two lines ("2026年12月18日", "3時05分"; Shift-JIS).
std::string SlotStampText(const int32_t systemData[6]);

/// The load pages' notices for a save they cannot load, each a few short lines that fit over the slots
/// (Shift-JIS). The script start's page for a save of the chapter game (which keeps its chapter and no
/// scenes), telling how the chapter game's load page is reached; for a save with no scene to go back to.
std::string SlotOfChapterGameText(int slotNumber);
std::string SlotWithoutSceneText(int slotNumber);
/// The chapter game's page for a save of the script start (which keeps its scenes and no chapter); for one
/// made outside the story (no chapter to go back to).
std::string SlotOfScriptStartText(int slotNumber);
std::string SlotWithoutChapterText(int slotNumber);
/// Either page's notice for a save that could not be read.
std::string SlotUnreadableText(int slotNumber);

/// The place a slot's picture takes: the size the saves' pictures are taken at (`pictureW` x `pictureH`, the
/// thumbnail size keys), or where those are not set, a front frame's cell (`cellW` x `cellH`) less the
/// picture's margin in it (`marginX`, `marginY`) on each side.
SIZE SlotPictureSize(int pictureW, int pictureH, int cellW, int cellH, int marginX, int marginY);

/// The stand-in of a slot's missing picture: a plain plate of the picture's place and size, framed, with the
/// save's date and time in its middle.
class CSlotStandIn {
 public:
  /// Renders the text of the save's stamp; false when it cannot be rendered (the plate is still drawn).
  bool Make(const int32_t systemData[6]);
  void Release() { m_Text.Release(); }
  /// The plate at (x, y) of w x h, the text centred on it.
  void Draw(Base::Graphics::Graphics3D::CD3DDevice* device, int x, int y, int w, int h);
  const std::string& GetText() const { return m_Text.GetText(); }

 private:
  Base::Graphics::Graphics3D::CTextureText m_Text;
};

/// A notice over a page: the page dimmed, a framed plate in the middle of the page's slots and the text on
/// it, clear of the page's side buttons. It stays until the owner closes it (on the player's next click).
class CPageNotice {
 public:
  /// Shows `text` (Shift-JIS, lines split at '\n'); it replaces a notice already shown.
  void Show(const std::string& text);
  void Close() { m_bShown = false; }
  bool IsShown() const { return m_bShown; }
  const std::string& GetText() const { return m_Shown; }
  /// The shade over the device's whole screen, the plate centred on `slots` (the rectangle the page's slots
  /// take; an empty one: the screen), kept on the screen; nothing while closed.
  void Draw(Base::Graphics::Graphics3D::CD3DDevice* device, const RECT& slots);
  void Release();

 private:
  Base::Graphics::Graphics3D::CTextureText m_Text;
  std::string m_Shown;
  bool m_bShown = false;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
