#pragma once
// A movie played into a texture: builds and drives the filter graph and hands the game the texture to draw
// each frame. Used on the thread that made it (the application thread).

#include "graphics/graphics3d/d3d_texture.h"
#include "platform/dshow/dshow.h"

namespace VuskGameSDK4th::Base::Multimedia {

class CTextureRenderer;

class CMovieTexture {
 public:
  CMovieTexture();
  virtual ~CMovieTexture();
  CMovieTexture(const CMovieTexture&) = delete;
  CMovieTexture& operator=(const CMovieTexture&) = delete;

  /// Stopped at the start, with the stop time at the end; false (and closed) when it cannot be played.
  bool Open(const char* fileName);
  void Close();
  bool Play();
  bool Pause();
  bool Stop();
  bool IsPause();
  /// True from an Open that succeeded until the next Close (or an Open that fails).
  bool IsOpen() const { return m_pGraph != nullptr; }
  /// 0 (silent) to 1000 (full).
  bool SetVolume(int level);
  /// -1000 (left) to 1000 (right).
  bool SetPan(int level);
  /// The renderer's drawable texture; null without a movie.
  Graphics::Graphics3D::CD3DTexture* GetTexture();

 private:
  bool _BuildGraph(const char* fileName);

  IGraphBuilder* m_pGraph = nullptr;
  IMediaControl* m_pMediaControl = nullptr;
  IMediaPosition* m_pMediaPosition = nullptr;
  IMediaEvent* m_pMediaEvent = nullptr;
  IBasicAudio* m_pBasicAudio = nullptr;
  CTextureRenderer* m_pRenderer = nullptr;
  IBaseFilter* m_pRendererFilter = nullptr;
  IPin* m_pRendererPin = nullptr;
  IBaseFilter* m_pSource = nullptr;
  IPin* m_pSourcePin = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Multimedia
