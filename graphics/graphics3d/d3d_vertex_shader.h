#pragma once
// A vertex shader assembled from its text with its declaration; both are kept so that it can be made
// again after a device reset.

#include <string>
#include <vector>

#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DVertexShader : public CD3DDeviceReference, public IRestore3DResource {
 public:
  CD3DVertexShader();
  ~CD3DVertexShader() override;
  CD3DVertexShader(const CD3DVertexShader&) = delete;
  CD3DVertexShader& operator=(const CD3DVertexShader&) = delete;

  /// The declaration runs up to and including its first 0xFFFFFFFF token.
  bool CreateShader(const DWORD* declaration, const char* text, int length);
  void Release();
  DWORD GetHandle() const { return m_Handle; }

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

 private:
  struct Saved {
    bool valid = false;
    std::vector<DWORD> declaration;
    std::string text;
  };

  DWORD m_Handle = 0;
  std::vector<DWORD> m_Declaration;
  std::string m_Text;
  Saved m_Saved;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
