#pragma once
// A vertex buffer on the application window's device that rebuilds itself, empty, after a device reset.

#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class ID3DVertexBuffer {
 public:
  virtual void Release() = 0;
  virtual ~ID3DVertexBuffer() = default;
  virtual void SetAutoRestore(bool autoRestore) = 0;
  virtual bool IsAutoRestore() = 0;
};

class CD3DVertexBuffer : public ID3DVertexBuffer, public CD3DDeviceReference, public IRestore3DResource {
 public:
  CD3DVertexBuffer() = default;
  ~CD3DVertexBuffer() override;
  CD3DVertexBuffer(const CD3DVertexBuffer&) = delete;
  CD3DVertexBuffer& operator=(const CD3DVertexBuffer&) = delete;

  /// Unlocks, unregisters, unbinds the buffer from stream 0 when it is bound there, and lets it go.
  void Release() override;
  void SetAutoRestore(bool autoRestore) override { m_bAutoRestore = autoRestore; }
  bool IsAutoRestore() override { return m_bAutoRestore; }

  /// A buffer of stride x count bytes: D3DUSAGE_DYNAMIC when dynamic, else D3DUSAGE_WRITEONLY when
  /// write-only. Registered for restore while auto-restore is on.
  bool Create(int stride, DWORD fvf, int count, D3DPOOL pool, bool dynamic, bool writeOnly);
  /// The whole buffer (discarding a dynamic one); false when empty or already locked.
  bool Lock();
  void Unlock();

  IDirect3DVertexBuffer8* GetD3DVertexBuffer() const { return m_pBuffer; }
  int GetStride() const { return m_Stride; }
  int GetCount() const { return m_Count; }
  DWORD GetFVF() const { return m_FVF; }
  DWORD GetUsage() const { return m_Usage; }
  D3DPOOL GetPool() const { return m_Pool; }
  BYTE* GetData() const { return m_pData; }

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

 private:
  struct CreationRecord {
    bool valid;
    int stride;
    int count;
    DWORD fvf;
    DWORD usage;
    D3DPOOL pool;
  };

  IDirect3DVertexBuffer8* m_pBuffer = nullptr;
  int m_Stride = 0;
  int m_Count = 0;
  DWORD m_FVF = 0;
  DWORD m_Usage = 0;
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
  bool m_bAutoRestore = true;
  BYTE* m_pData = nullptr;
  CreationRecord m_Kept{};
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
