#include "graphics/graphics3d/d3d_pixel_shader.h"

#include <utility>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "platform/d3dx8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CD3DPixelShader::CD3DPixelShader() { Register(); }

CD3DPixelShader::~CD3DPixelShader() {
  Unregister();
  Release();
}

bool CD3DPixelShader::CreateShader(const char* text, int length) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device || !text || length < 0) return false;
  ID3DXBuffer* tokens = nullptr;
  const HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(length), 0, nullptr, &tokens, nullptr);
  if (FAILED(hr)) {
    DebugPrint("CD3DPixelShader::CreateShader() D3DXAssembleShader()に失敗[APIReturnValue:%s]",
               GetD3DErrorString(hr).c_str());
    return false;
  }
  m_Handle = device->CreatePixelShader(static_cast<const DWORD*>(tokens->GetBufferPointer()));
  tokens->Release();
  m_Text.assign(text, static_cast<size_t>(length));
  return m_Handle != 0;
}

void CD3DPixelShader::Release() {
  CD3DDevice* device = GetD3DDevice();
  if (device && m_Handle) {
    if (device->GetPixelShader() == m_Handle) device->SetPixelShader(0);
    device->DeletePixelShader(m_Handle);
  }
  m_Handle = 0;
  m_Text.clear();
  m_Saved = Saved{};
}

void CD3DPixelShader::ReleaseResource() {
  if (!m_Handle) return;
  Saved saved{true, m_Text};
  Release();
  m_Saved = std::move(saved);
}

void CD3DPixelShader::RestoreResource() {
  if (!m_Saved.valid) return;
  // CreateShader starts with Release, which clears the saved record: the text is moved out first so it is
  // neither freed under CreateShader's feet nor left behind.
  const Saved saved = std::move(m_Saved);
  m_Saved = Saved{};
  CreateShader(saved.text.data(), static_cast<int>(saved.text.size()));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
