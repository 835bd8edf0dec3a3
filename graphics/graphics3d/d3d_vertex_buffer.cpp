#include "graphics/graphics3d/d3d_vertex_buffer.h"

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CD3DVertexBuffer::~CD3DVertexBuffer() { Release(); }

void CD3DVertexBuffer::Release() {
  Unlock();
  Unregister();
  // A buffer still bound to stream 0 would keep the device holding it, and a default-pool one would
  // then block the next Reset.
  CD3DDevice* device = GetD3DDevice();
  if (device && device->GetVertexBuffer() == this) device->SetVertexBuffer(nullptr);
  if (m_pBuffer) m_pBuffer->Release();
  m_pBuffer = nullptr;
  m_Stride = m_Count = 0;
  m_FVF = m_Usage = 0;
  m_Pool = D3DPOOL_DEFAULT;
  m_pData = nullptr;
  m_Kept = CreationRecord{};
}

bool CD3DVertexBuffer::Create(int stride, DWORD fvf, int count, D3DPOOL pool, bool dynamic, bool writeOnly) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device || stride <= 0 || count <= 0) return false;
  const DWORD usage = dynamic ? D3DUSAGE_DYNAMIC : writeOnly ? D3DUSAGE_WRITEONLY : 0;
  IDirect3DVertexBuffer8* buffer =
      device->CreateVertexBuffer(static_cast<UINT>(stride) * static_cast<UINT>(count), usage, fvf, pool);
  if (!buffer) return false;
  m_pBuffer = buffer;
  m_Stride = stride;
  m_Count = count;
  m_FVF = fvf;
  m_Usage = usage;
  m_Pool = pool;
  if (IsAutoRestore()) Register();
  return true;
}

bool CD3DVertexBuffer::Lock() {
  if (!m_pBuffer || m_pData) return false;
  BYTE* data = nullptr;
  const HRESULT hr = m_pBuffer->Lock(0, 0, &data, (m_Usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0);
  // Deliberate: the lock lines print the result as a decimal after a full-width colon, unlike every other
  // failure line (which prints the error's name); they stay as the run log has always shown them.
  if (FAILED(hr)) {
    DebugPrint("CD3DVertexBuffer::Lock() Lock()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
    return false;
  }
  m_pData = data;
  return true;
}

void CD3DVertexBuffer::Unlock() {
  if (!m_pBuffer || !m_pData) return;
  const HRESULT hr = m_pBuffer->Unlock();
  // Deliberate: a decimal after a full-width colon, as the lock line.
  if (FAILED(hr)) DebugPrint("CD3DVertexBuffer::Unlock() Unlock()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
  m_pData = nullptr;
}

void CD3DVertexBuffer::ReleaseResource() {
  if (!m_pBuffer) return;
  const CreationRecord kept{true, m_Stride, m_Count, m_FVF, m_Usage, m_Pool};
  Release();
  m_Kept = kept;
}

void CD3DVertexBuffer::RestoreResource() {
  if (!m_Kept.valid) return;
  const CreationRecord kept = m_Kept;
  Release();
  Create(kept.stride, kept.fvf, kept.count, kept.pool, (kept.usage & D3DUSAGE_DYNAMIC) != 0,
         (kept.usage & D3DUSAGE_WRITEONLY) != 0);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
