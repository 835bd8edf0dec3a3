#include "platform/d3d8/vertex_buffer.h"

namespace platform::d3d8 {

VertexBuffer::VertexBuffer(DeviceLinkPtr link, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : link_(std::move(link)), data_(length, 0), usage_(usage), fvf_(fvf), pool_(pool) {
  if (pool_ == D3DPOOL_DEFAULT) ++link_->defaultPoolResources;
}

VertexBuffer::~VertexBuffer() {
  if (pool_ == D3DPOOL_DEFAULT) --link_->defaultPoolResources;
}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DVertexBuffer8) {
    *object = static_cast<IDirect3DVertexBuffer8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  if (offset > data_.size() || (size != 0 && size > data_.size() - offset)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex_);
  ++locks_;
  *data = data_.data() + offset;
  return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  --locks_;
  return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = static_cast<UINT>(data_.size());
  desc->FVF = fvf_;
  return D3D_OK;
}

VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* buffer) { return dynamic_cast<VertexBuffer*>(buffer); }

}  // namespace platform::d3d8
