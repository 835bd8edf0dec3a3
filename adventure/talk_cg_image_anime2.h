#pragma once
// A cell animation described by a small "#anime_text" file: pictures cut into grids of equal cells, and a
// list of frames, each one cell of one picture at an offset, with its own alpha, for a number of time
// units. The layer plays the frames in turn (once, unloading itself after the last, or in a loop) and can
// be moved, scaled, turned and key-animated like any picture layer.
//
//   #anime_text
//   #init   picture file, columns, rows
//   #frame  picture index, column, row, x offset, y offset, alpha, duration
//
// Other lines are ignored; a missing number reads as 0.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_cg_image_placed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::Base::File {
class CScriptReader;
}

namespace VuskGameSDK4th::GameLibrary {

/// What an "#anime_text" file describes, read without loading any picture.
struct AnimeTextDefinition {
  struct Picture {
    std::string fileName;
    int columns = 1;
    int rows = 1;
  };
  struct Frame {
    int picture = 0;
    int column = 0;
    int row = 0;
    int x = 0;
    int y = 0;
    int alpha = 0;
    int duration = 0;
  };
  std::vector<Picture> pictures;
  std::vector<Frame> frames;

  /// The most pictures and frames a file may add; lines beyond are ignored.
  static constexpr size_t kMaxPictures = 256;
  static constexpr size_t kMaxFrames = 65536;
};

/// Reads the lines after the first from `reader` (whose first line, "#anime_text", is already taken).
/// Unsound values are made sound and reported once each through the debug output: grids below 1 x 1 count
/// as 1 x 1, alphas are kept within 0..255, lines beyond the limits are dropped.
void ReadAnimeText(Base::File::CScriptReader& reader, AnimeTextDefinition& out);
/// The same from a whole text in memory, first line included; false when it is not an "#anime_text" file.
bool ParseAnimeText(const char* text, uint32_t length, AnimeTextDefinition& out);

class CTalkCgImageAnime2 : public CTalkCgImagePlacedBase {
 public:
  static constexpr const char* kMagic = "#anime_text";
  /// At or below this much texture memory a file's pictures together may not reach kMaxPictureBytes.
  static constexpr uint64_t kLowTextureMemory = 40ull * 1024 * 1024;
  static constexpr uint64_t kMaxPictureBytes = 3ull * 1024 * 1024;

  CTalkCgImageAnime2();
  ~CTalkCgImageAnime2() override;

  void Update() override;
  void Draw() override;

  int GetType() const override { return kTypeAnime2; }
  /// The first picture's size.
  POINT GetSize() const override;

  /// Reads the definition file and loads its pictures, then plays: `speed` thousandths of a time unit an
  /// update. False with effects switched off, when the file cannot be read or is no "#anime_text" file,
  /// and (on a device with little texture memory) when its pictures together reach kMaxPictureBytes.
  virtual bool Load(const std::string& fileName, int speed, bool loop);
  /// Load with the effects setting given by the caller: a layer built on another thread than the one that
  /// owns the settings is handed the setting read there, not reading it itself.
  bool Load(const std::string& fileName, int speed, bool loop, bool effects);
  /// Deletes every picture and frame.
  virtual void Release();
  /// There is a frame to play.
  virtual bool IsLoaded() const { return !m_Frames.empty(); }
  virtual void SetSpeed(int speed) { m_Rate = static_cast<float>(speed) / 1000.0f; }
  virtual bool IsLoop() const { return m_bLoop; }

  int GetFrameIndex() const { return m_Index; }
  float GetElapsed() const { return m_Elapsed; }
  bool IsPlaying() const { return m_bPlaying; }
  const std::string& GetFileName() const { return m_FileName; }
  int GetPictureCount() const { return static_cast<int>(m_Pictures.size()); }

 private:
  struct Picture {
    std::unique_ptr<Base::Graphics::Graphics3D::CTextureMulti> texture;
    int columns = 1;
    int rows = 1;
  };
  // Moves on through the frames whose time has run out.
  void _Advance();
  // The pictures' sizes added up, for devices with little texture memory.
  static uint64_t _PictureBytes(const AnimeTextDefinition& definition);

  std::string m_FileName;
  std::vector<Picture> m_Pictures;
  std::vector<AnimeTextDefinition::Frame> m_Frames;
  bool m_bPlaying = false;
  bool m_bLoop = false;
  float m_Elapsed = 0.0f;
  float m_Rate = 0.0f;
  int m_Index = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
