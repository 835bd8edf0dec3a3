// The video renderer base and the media type: the part of the renderer every derived renderer shares.

#include <cstring>

#include "platform/dshow/dshow.h"
#include "platform/dshow/movie_internal.h"

namespace {
// This source is linked wherever a renderer is, so the filter graph's class is known wherever it can be used.
const bool g_registered = [] {
  platform::RegisterComClass(CLSID_FilterGraph, &platform::dshow::CreateFilterGraphObject);
  return true;
}();
}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE(other) {
  SetFormat(other.pbFormat, other.cbFormat);
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  if (this != &other) {
    static_cast<AM_MEDIA_TYPE&>(*this) = other;
    SetFormat(other.pbFormat, other.cbFormat);
  }
  return *this;
}

CMediaType::~CMediaType() = default;

void CMediaType::SetFormat(const void* format, ULONG length) {
  if (format && length) {
    std::vector<BYTE> copy(static_cast<const BYTE*>(format), static_cast<const BYTE*>(format) + length);
    m_format.swap(copy);
  } else {
    m_format.clear();
  }
  cbFormat = static_cast<ULONG>(m_format.size());
  pbFormat = m_format.empty() ? nullptr : m_format.data();
}

// The renderer's one pin; its references are the filter's.
class CBaseVideoRenderer::InputPin : public IPin {
 public:
  explicit InputPin(CBaseVideoRenderer* owner) : m_owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *object = static_cast<IPin*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_owner->AddRef(); }
  ULONG Release() override { return m_owner->Release(); }

 private:
  CBaseVideoRenderer* m_owner;
};

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid, const char* name, LPUNKNOWN, HRESULT* hr)
    : m_clsid(clsid), m_name(name ? name : ""), m_pin(std::make_unique<InputPin>(this)) {
  if (hr) *hr = S_OK;
}

CBaseVideoRenderer::~CBaseVideoRenderer() = default;

HRESULT CBaseVideoRenderer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CBaseVideoRenderer::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG CBaseVideoRenderer::Release() {
  const ULONG left = m_refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT CBaseVideoRenderer::FindPin(LPCWSTR id, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!id || platform::WideToAnsi(id) != "In") return VFW_E_NOT_FOUND;
  *pin = m_pin.get();
  AddRef();
  return S_OK;
}

HRESULT CBaseVideoRenderer::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType*) { return S_OK; }

HRESULT CBaseVideoRenderer::EndOfStream() { return S_OK; }
