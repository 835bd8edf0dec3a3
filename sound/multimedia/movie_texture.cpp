#include "sound/multimedia/movie_texture.h"

#include "base/appframe/app_manager.h"
#include "base/math/log_counter.h"
#include "sound/multimedia/direct_show.h"
#include "sound/multimedia/texture_renderer.h"

namespace VuskGameSDK4th::Base::Multimedia {

namespace {

constexpr int kMaxPath = 260;

HWND CallersWindow() { return AppFrame::CAppManager::GetInstance().GetHWnd(); }

template <class T>
void ReleaseOf(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

CMovieTexture::CMovieTexture() { CDirectShowManager::GetInstance().Initialize(CallersWindow()); }

CMovieTexture::~CMovieTexture() {
  Stop();
  Close();
}

bool CMovieTexture::Open(const char* fileName) {
  Stop();
  Close();
  if (!_BuildGraph(fileName)) {
    Close();
    return false;
  }
  if (m_pMediaPosition) {
    REFTIME duration = 0;
    // A movie whose length cannot be told plays to its end: a stop time of 0 would end it before its
    // first frame.
    if (SUCCEEDED(m_pMediaPosition->get_Duration(&duration))) m_pMediaPosition->put_StopTime(duration);
  }
  return true;
}

bool CMovieTexture::_BuildGraph(const char* fileName) {
  Close();
  CDirectShow* directShow = CDirectShowManager::GetInstance().Get(CallersWindow());
  if (!directShow || !fileName) return false;
  m_pGraph = directShow->CreateGraphBuilder();
  if (!m_pGraph) return false;

  WCHAR wideName[kMaxPath];
  if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, wideName, kMaxPath) == 0) return false;

  HRESULT hr = S_OK;
  m_pRenderer = new CTextureRenderer(nullptr, &hr);
  m_pRendererFilter = m_pRenderer;  // the creation's reference
  if (FAILED(hr)) return false;
  if (FAILED(m_pGraph->AddFilter(m_pRendererFilter, u"TEXTURERENDERER"))) return false;
  if (FAILED(m_pGraph->AddSourceFilter(wideName, u"SOURCE", &m_pSource))) return false;

  if (FAILED(m_pSource->FindPin(u"Output", &m_pSourcePin))) {
    m_pSourcePin = nullptr;
    hr = m_pGraph->RenderFile(wideName, nullptr);
  } else {
    if (FAILED(m_pRendererFilter->FindPin(u"In", &m_pRendererPin))) {
      m_pRendererPin = nullptr;
      Close();
      return false;
    }
    hr = m_pGraph->Render(m_pSourcePin);
  }
  if (FAILED(hr)) return false;
  m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pMediaEvent));
  m_pGraph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition));
  m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
  return true;
}

void CMovieTexture::Close() {
  if (m_pMediaControl) m_pMediaControl->Stop();
  ReleaseOf(m_pMediaControl);
  ReleaseOf(m_pMediaEvent);
  ReleaseOf(m_pMediaPosition);
  ReleaseOf(m_pBasicAudio);
  ReleaseOf(m_pRendererPin);
  ReleaseOf(m_pSource);
  ReleaseOf(m_pSourcePin);
  // The renderer lives on in the graph until the graph lets it go.
  ReleaseOf(m_pRendererFilter);
  m_pRenderer = nullptr;
  if (m_pGraph) {
    if (CDirectShow* directShow = CDirectShowManager::GetInstance().Get(CallersWindow()))
      directShow->ReleaseGraphBuilder(m_pGraph);
    else
      m_pGraph->Release();
    m_pGraph = nullptr;
  }
}

bool CMovieTexture::Play() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Run()); }

bool CMovieTexture::Pause() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Pause()); }

bool CMovieTexture::Stop() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Stop()); }

bool CMovieTexture::IsPause() {
  if (!m_pMediaControl) return false;
  OAFilterState state = State_Stopped;
  return SUCCEEDED(m_pMediaControl->GetState(1, &state)) && state == State_Paused;
}

bool CMovieTexture::SetVolume(int level) {
  if (!m_pGraph || !m_pBasicAudio) return false;
  Math::CLogCounter counter;
  counter.Init(-10000, 0, 1000);
  counter.SetPos(level);
  return SUCCEEDED(m_pBasicAudio->put_Volume(counter.GetValue()));
}

bool CMovieTexture::SetPan(int level) {
  if (!m_pGraph || !m_pBasicAudio) return false;
  Math::CLogCounter counter;
  counter.Init(0, level < 0 ? -10000 : 10000, -1000);
  counter.SetPos(level < 0 ? -level : level);
  return SUCCEEDED(m_pBasicAudio->put_Balance(counter.GetValue()));
}

Graphics::Graphics3D::CD3DTexture* CMovieTexture::GetTexture() {
  if (!m_pGraph || !m_pRenderer) return nullptr;
  return m_pRenderer->GetTexture();
}

}  // namespace VuskGameSDK4th::Base::Multimedia
