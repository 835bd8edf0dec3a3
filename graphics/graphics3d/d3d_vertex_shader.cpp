#include "graphics/graphics3d/d3d_vertex_shader.h"

#include <utility>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "platform/d3dx8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CD3DVertexShader::CD3DVertexShader() { Register(); }

CD3DVertexShader::~CD3DVertexShader() {
  Unregister();
  Release();
}

bool CD3DVertexShader::CreateShader(const DWORD* declaration, const char* text, int length) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device || !declaration || !text || length < 0) return false;
  ID3DXBuffer* tokens = nullptr;
  const HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(length), 0, nullptr, &tokens, nullptr);
  if (FAILED(hr)) {
    DebugPrint("CD3DVertexShader::CreateShader() D3DXAssembleShader()に失敗[APIReturnValue:%s]",
               GetD3DErrorString(hr).c_str());
    return false;
  }
  m_Handle = device->CreateVertexShader(declaration, static_cast<const DWORD*>(tokens->GetBufferPointer()));
  tokens->Release();
  size_t count = 0;
  while (declaration[count] != D3DVSD_END()) ++count;
  m_Declaration.assign(declaration, declaration + count + 1);
  m_Text.assign(text, static_cast<size_t>(length));
  return m_Handle != 0;
}

void CD3DVertexShader::Release() {
  CD3DDevice* device = GetD3DDevice();
  if (device && m_Handle) {
    if (device->GetVertexShader() == m_Handle) device->SetVertexShader(0);
    device->DeleteVertexShader(m_Handle);
  }
  m_Handle = 0;
  m_Declaration.clear();
  m_Text.clear();
  m_Saved = Saved{};
}

void CD3DVertexShader::ReleaseResource() {
  if (!m_Handle) return;
  Saved saved{true, m_Declaration, m_Text};
  Release();
  m_Saved = std::move(saved);
}

void CD3DVertexShader::RestoreResource() {
  if (!m_Saved.valid) return;
  // Moved out before CreateShader, whose Release clears the saved record it would otherwise read from.
  const Saved saved = std::move(m_Saved);
  m_Saved = Saved{};
  CreateShader(saved.declaration.data(), saved.text.data(), static_cast<int>(saved.text.size()));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
