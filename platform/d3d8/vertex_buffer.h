#pragma once
// IDirect3DVertexBuffer8: bytes in system memory. Locks nest (as Direct3D allows) and never move the
// data, so D3DLOCK_DISCARD simply hands back the same block.

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8/device_link.h"

namespace platform::d3d8 {

class VertexBuffer final : public ComObject<IDirect3DVertexBuffer8> {
 public:
  VertexBuffer(DeviceLinkPtr link, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBuffer() override;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT GetDevice(IDirect3DDevice8** device) override { return link_->GetDevice(device); }
  DWORD SetPriority(DWORD priority) override { return priority_.exchange(priority); }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  const uint8_t* Data() const { return data_.data(); }
  UINT Length() const { return static_cast<UINT>(data_.size()); }

 private:
  DeviceLinkPtr link_;
  std::vector<uint8_t> data_;
  DWORD usage_, fvf_;
  D3DPOOL pool_;
  std::atomic<DWORD> priority_{0};
  std::mutex mutex_;
  int locks_ = 0;
};

VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* buffer);

}  // namespace platform::d3d8
