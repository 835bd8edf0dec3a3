#include "scriptframe/slot_notice.h"

#include <algorithm>
#include <cstdio>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace g3d = Base::Graphics::Graphics3D;

namespace {

// The notice takes the look of the sample's own panels: night blue with a pale frame, white text. A slot's
// stand-in is near black where the picture would be, unlike any look of an empty slot's card.
constexpr DWORD kPlate = 0xFF182040;
constexpr DWORD kStandInPlate = 0xFF0C0C10;
constexpr DWORD kFrame = 0xFF8C96C8;
constexpr DWORD kShade = 0x90000000;
constexpr int kStampFont = 16;
constexpr int kNoticeFont = 20;
constexpr int kNoticeMargin = 24;

bool Render(g3d::CTextureText& texture, const std::string& text, int size) {
  texture.SetColor(0xFFFFFFFF);
  texture.GetFont().SetFontType(1);
  texture.GetFont().SetSize(size, 0);
  texture.GetFont().SetLineSpacing(size / 3);
  return texture.Create(text, 0, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

void FramedPlate(g3d::CD3DDevice* device, float x, float y, float w, float h, DWORD plate) {
  g3d::DrawFillRect(device, x, y, x + w, y + h, kFrame);
  g3d::DrawFillRect(device, x + 2, y + 2, x + w - 2, y + h - 2, plate);
}

}  // namespace

std::string SlotStampText(const int32_t systemData[6]) {
  char text[96];
  std::snprintf(text, sizeof text, "%d年%d月%d日\n%d時%02d分", systemData[0], systemData[1], systemData[2],
                systemData[3], systemData[4]);
  return text;
}

namespace {
std::string RefusedHead(int slotNumber) {
  return "スロット " + std::to_string(slotNumber) + " のセーブはここでは読み込めません。\n";
}
}  // namespace

// The chapter game's menu has no load button and its settings keep the right click off its data pages: its
// load page opens from the story once the script start's settings set the right click to load (the two
// starts share their settings).
std::string SlotOfChapterGameText(int slotNumber) {
  return RefusedHead(slotNumber) +
         "通常の起動で始めたゲームのセーブです。\n"
         "読み込むには、この画面の「設定」で右クリックを\n"
         "「ロード」にしてから、通常の起動で\n"
         "「はじめから」を選び、文章が出ているところで\n"
         "右クリックしてください。";
}

std::string SlotWithoutSceneText(int slotNumber) {
  return RefusedHead(slotNumber) + "このセーブには、戻る場面が記録されていません。";
}

std::string SlotOfScriptStartText(int slotNumber) {
  return RefusedHead(slotNumber) +
         "スクリプト起動で始めたゲームのセーブです。\n"
         "スクリプト起動で、メニューの「つづきから」を選ぶと\n"
         "読み込めます。";
}

std::string SlotWithoutChapterText(int slotNumber) {
  return RefusedHead(slotNumber) + "物語の外でセーブされたもので、戻る章がありません。";
}

std::string SlotUnreadableText(int slotNumber) {
  return "スロット " + std::to_string(slotNumber) +
         " のセーブを読み込めませんでした。\nファイルが壊れているか、読めなくなっています。";
}

SIZE SlotPictureSize(int pictureW, int pictureH, int cellW, int cellH, int marginX, int marginY) {
  if (pictureW > 0 && pictureH > 0) return {pictureW, pictureH};
  return {cellW - 2 * marginX, cellH - 2 * marginY};
}

bool CSlotStandIn::Make(const int32_t systemData[6]) { return Render(m_Text, SlotStampText(systemData), kStampFont); }

void CSlotStandIn::Draw(g3d::CD3DDevice* device, int x, int y, int w, int h) {
  if (device == nullptr || w <= 0 || h <= 0) return;
  FramedPlate(device, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
              kStandInPlate);
  if (!m_Text.IsValid()) return;
  const SIZE size = m_Text.GetSize();
  m_Text.Draw(static_cast<float>(x + (w - size.cx) / 2), static_cast<float>(y + (h - size.cy) / 2), 0xFFFFFFFF);
}

void CPageNotice::Show(const std::string& text) {
  m_Shown = text;
  m_bShown = true;
  if (!Render(m_Text, text, kNoticeFont)) Base::Auxiliary::DebugPrint("The notice cannot be drawn: %s\n", text.c_str());
}

void CPageNotice::Draw(g3d::CD3DDevice* device, const RECT& slots) {
  if (!m_bShown || device == nullptr) return;
  int width = 0, height = 0;
  device->GetScreenSize(width, height);
  g3d::DrawFillRect(device, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), kShade);
  const SIZE size = m_Text.IsValid() ? m_Text.GetSize() : SIZE{200, 20};
  const int w = std::min(static_cast<int>(size.cx) + 2 * kNoticeMargin, width);
  const int h = std::min(static_cast<int>(size.cy) + 2 * kNoticeMargin, height);
  const bool area = slots.right > slots.left && slots.bottom > slots.top;
  const int middleX = area ? static_cast<int>(slots.left + slots.right) / 2 : width / 2;
  const int middleY = area ? static_cast<int>(slots.top + slots.bottom) / 2 : height / 2;
  const int x = std::clamp(middleX - w / 2, 0, width - w), y = std::clamp(middleY - h / 2, 0, height - h);
  FramedPlate(device, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
              kPlate);
  if (m_Text.IsValid())
    m_Text.Draw(static_cast<float>(x + (w - size.cx) / 2), static_cast<float>(y + (h - size.cy) / 2), 0xFFFFFFFF);
}

void CPageNotice::Release() {
  m_Text.Release();
  m_Shown.clear();
  m_bShown = false;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
