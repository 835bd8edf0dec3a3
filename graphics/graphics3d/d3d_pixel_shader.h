#pragma once
// A pixel shader assembled from its text; it keeps the text so that it can be assembled again after a
// device reset.

#include <string>

#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPixelShader : public CD3DDeviceReference, public IRestore3DResource {
 public:
  /// Registered for restore from construction to destruction.
  CD3DPixelShader();
  ~CD3DPixelShader() override;
  CD3DPixelShader(const CD3DPixelShader&) = delete;
  CD3DPixelShader& operator=(const CD3DPixelShader&) = delete;

  /// True when the device made a shader of the text. A text the device refuses is still kept; one that
  /// does not assemble is not.
  bool CreateShader(const char* text, int length);
  /// Unbinds the shader when it is the current one, deletes it and forgets the text.
  void Release();
  DWORD GetHandle() const { return m_Handle; }

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

 private:
  struct Saved {
    bool valid = false;
    std::string text;
  };

  DWORD m_Handle = 0;
  std::string m_Text;
  Saved m_Saved;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
