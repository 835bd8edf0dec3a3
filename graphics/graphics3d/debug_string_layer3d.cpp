#include "graphics/graphics3d/debug_string_layer3d.h"

#include <string>

#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/texture_text.h"
#include "platform/win_input.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

const char* const kLabels[CDebugStringLayer3D::kRows] = {
    "FPS                        :", "ProcessorTime[%]           :", "ProcessProcessorTime[%]    :",
    "Available Memory[KB]       :", "Handle Count               :", "Thread Count               :",
    "WorkingSet Memory[KB]      :", "WorkingSet Memory Peak[KB] :", "Private Memory[KB]         :",
    "Virtual Memory[KB]         :", "Virtual Memory Peak[KB]    :", "GDI Objects Count          :",
    "USER Objects Count         :", "D3DTexture Total Size[MB]  :",
};

constexpr int kLeft = 10;
constexpr int kTop = 10;
constexpr int kRowHeight = 20;
constexpr int kValueX = 186;
constexpr int kDigitStep = 10;
constexpr int kRefreshEvery = 16;

// Shared by the whole process, like the overlay's one place on the screen.
int g_RefreshCounter = 0;

CTextureText* MakeText(const char* text) {
  auto* texture = new CTextureText;
  texture->GetFont().SetSize(12, 0);
  texture->Create(text, 2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  return texture;
}

void Destroy(CTextureText*& texture) {
  if (texture == nullptr) return;
  texture->Release();
  delete texture;
  texture = nullptr;
}

// Values are kept as non-negative ints; a figure beyond that range shows its largest value.
int Clamp(uint64_t value) { return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value); }

// The device reference of the calling thread's window, for the texture figure.
class CapsReference : public CD3DDeviceReference {};

}  // namespace

CDebugStringLayer3D::CDebugStringLayer3D() {
  _CreateDigits();
  for (int row = 0; row < kRows; ++row) _CreateLabel(row, kLabels[row]);
  Auxiliary::DebugModePrint("DebugLayer : [F6]Disable [F7]HalfVisible [F8]Visible");
}

CDebugStringLayer3D::~CDebugStringLayer3D() {
  _ReleaseLabels();
  _ReleaseDigits();
}

void CDebugStringLayer3D::_CreateDigits() {
  for (int digit = 0; digit < 10; ++digit) {
    Destroy(m_Digits[digit]);
    const char figure[2] = {static_cast<char>('0' + digit), '\0'};
    m_Digits[digit] = MakeText(figure);
  }
}

void CDebugStringLayer3D::_CreateLabel(int row, const char* text) {
  if (row < 0 || row >= kPlaces) return;
  Destroy(m_Places[row]);
  m_Places[row] = MakeText(text);
}

void CDebugStringLayer3D::_ReleaseDigits() {
  for (CTextureText*& digit : m_Digits) Destroy(digit);
}

void CDebugStringLayer3D::_ReleaseLabel(int row) {
  if (row >= 0 && row < kPlaces) Destroy(m_Places[row]);
}

void CDebugStringLayer3D::_ReleaseLabels() {
  for (int row = 0; row < kPlaces; ++row) _ReleaseLabel(row);
}

void CDebugStringLayer3D::UpdateTimer() { m_Timer.Reset(); }

void CDebugStringLayer3D::SampleFrameTime() {
  m_Times[m_NextSample] = m_Timer.GetTime();
  m_NextSample = (m_NextSample + 1) % kSamples;
}

void CDebugStringLayer3D::_Refresh() {
  uint64_t sum = 0;
  for (uint32_t t : m_Times) sum += t;
  const uint64_t mean = sum / kSamples;
  m_Values[0] = mean == 0 ? 1000 : Clamp(1000 / mean);
  using AppFrame::CAppInitializer;
  CAppInitializer::UpdatePerformanceCounters();
  m_Values[1] = Clamp(CAppInitializer::GetProcessorTime());
  m_Values[2] = Clamp(CAppInitializer::GetProcessProcessorTime());
  m_Values[3] = Clamp(CAppInitializer::GetAvailableBytes() / 1024);
  m_Values[4] = Clamp(CAppInitializer::GetHandleCount());
  m_Values[5] = Clamp(CAppInitializer::GetThreadCount());
  m_Values[6] = Clamp(CAppInitializer::GetWorkingSet() / 1024);
  m_Values[7] = Clamp(CAppInitializer::GetWorkingSetPeak() / 1024);
  m_Values[8] = Clamp(CAppInitializer::GetPrivateBytes() / 1024);
  m_Values[9] = Clamp(CAppInitializer::GetVirtualBytes() / 1024);
  m_Values[10] = Clamp(CAppInitializer::GetVirtualBytesPeak() / 1024);
  m_Values[11] = Clamp(CAppInitializer::GetGdiObjectCount());
  m_Values[12] = Clamp(CAppInitializer::GetUserObjectCount());
  CapsReference reference;
  CD3DDeviceCaps* caps = reference.GetD3DDeviceCaps();
  const int64_t bytes = caps ? caps->GetTextureTotalSize() : 0;
  m_Values[13] = bytes > 0 ? static_cast<int>(bytes >> 20) : 0;
}

uint32_t CDebugStringLayer3D::_Color() const { return (static_cast<uint32_t>(m_Alpha) << 24) | 0xFFFFFF; }

bool CDebugStringLayer3D::Draw() {
  if (g_RefreshCounter == 0) _Refresh();
  if (++g_RefreshCounter >= kRefreshEvery) g_RefreshCounter = 0;

  if (GetAsyncKeyState(VK_F6) & 0x8000) m_Alpha = 0;
  if (GetAsyncKeyState(VK_F7) & 0x8000) m_Alpha = 0x80;
  if (GetAsyncKeyState(VK_F8) & 0x8000) m_Alpha = 0xFF;

  for (int row = 0; row < kPlaces; ++row) {
    const int y = kTop + kRowHeight * row;
    _DrawLabel(row, kLeft, y);
    if (m_Places[row] != nullptr && row < kRows) _DrawNumber(m_Values[row], kValueX, y);
  }
  return true;
}

void CDebugStringLayer3D::_DrawLabel(int row, int x, int y) {
  CTextureText* label = m_Places[row];
  if (label != nullptr) label->Draw(static_cast<float>(x), static_cast<float>(y), _Color());
}

void CDebugStringLayer3D::_DrawNumber(int value, int x, int y) {
  if (value < 0) value = 0;
  std::string figures = std::to_string(value);
  for (char figure : figures) {
    CTextureText* digit = m_Digits[figure - '0'];
    if (digit != nullptr) digit->Draw(static_cast<float>(x), static_cast<float>(y), _Color());
    x += kDigitStep;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
