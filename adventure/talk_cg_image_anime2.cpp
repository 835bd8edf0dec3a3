/*
 * Plays a cell animation read from a text definition, in which each frame shows one cell of one
 * picture for a while. Loading parses the text, loads the pictures as textures and keeps the frame
 * list. Update then adds the speed to an elapsed time and moves the frame index past the frames
 * that time covers, and Draw draws the current frame's cell. Frames name pictures by index, so the
 * picture list has to keep the file's order. An empty frame list means nothing is loaded, which is
 * also how a play without loop ends.
 */
#include "adventure/talk_cg_image_anime2.h"

#include <algorithm>
#include <cmath>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "gamebase/divide_texture.h"
#include "gamebase/texture_filter.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_device_reference.h"

namespace VuskGameSDK4th::GameLibrary {

namespace g3d = Base::Graphics::Graphics3D;
using Base::Auxiliary::DebugPrint;
using Base::Auxiliary::StringToInt;
using Base::Math::CMatrix;

namespace {

// Must stay above 7: a #frame line is read up to tokens[7], its keyword and seven numbers.
constexpr int kTokensPerLine = 10;

// Each kind of repair is reported once a file, so a damaged file cannot flood the log.
struct Repairs {
  bool grid = false, alpha = false, pictures = false, frames = false;
};

}  // namespace

void ReadAnimeText(Base::File::CScriptReader& reader, AnimeTextDefinition& out) {
  out = {};
  Repairs reported;
  std::string tokens[kTokensPerLine];
  while (reader.ReadLine(kTokensPerLine, tokens)) {
    if (tokens[0] == "#init") {
      if (out.pictures.size() >= AnimeTextDefinition::kMaxPictures) {
        if (!reported.pictures)
          DebugPrint("anime_text: more than %zu pictures (the rest ignored)", AnimeTextDefinition::kMaxPictures);
        reported.pictures = true;
        continue;
      }
      AnimeTextDefinition::Picture picture;
      picture.fileName = tokens[1];
      picture.columns = StringToInt(tokens[2]);
      picture.rows = StringToInt(tokens[3]);
      // A grid of no cells has no cell size; it is taken as one cell.
      if (picture.columns < 1 || picture.rows < 1) {
        if (!reported.grid)
          DebugPrint("anime_text: %s has a grid of %d x %d cells (1 x 1 used)", picture.fileName.c_str(),
                     picture.columns, picture.rows);
        reported.grid = true;
        // Each side is raised on its own, so 0 x 4 becomes 1 x 4.
        picture.columns = std::max(picture.columns, 1);
        picture.rows = std::max(picture.rows, 1);
      }
      out.pictures.push_back(std::move(picture));
    } else if (tokens[0] == "#frame") {
      if (out.frames.size() >= AnimeTextDefinition::kMaxFrames) {
        if (!reported.frames)
          DebugPrint("anime_text: more than %zu frames (the rest ignored)", AnimeTextDefinition::kMaxFrames);
        reported.frames = true;
        continue;
      }
      AnimeTextDefinition::Frame frame;
      // The picture index is stored unchecked, since a #frame line may come before the #init line
      // it refers to. Draw checks it against the loaded list.
      frame.picture = StringToInt(tokens[1]);
      frame.column = StringToInt(tokens[2]);
      frame.row = StringToInt(tokens[3]);
      frame.x = StringToInt(tokens[4]);
      frame.y = StringToInt(tokens[5]);
      frame.alpha = StringToInt(tokens[6]);
      frame.duration = StringToInt(tokens[7]);
      // The alpha is the top byte of the drawn colour; beyond 0..255 it would spill into the colour.
      if (frame.alpha < 0 || frame.alpha > 255) {
        if (!reported.alpha) DebugPrint("anime_text: frame alpha %d out of range (kept within 0..255)", frame.alpha);
        reported.alpha = true;
        frame.alpha = std::clamp(frame.alpha, 0, 255);
      }
      out.frames.push_back(frame);
    }
  }
}

bool ParseAnimeText(const char* text, uint32_t length, AnimeTextDefinition& out) {
  // Cleared before the first line is checked, so a false return leaves an empty definition and not
  // the caller's old one.
  out = {};
  Base::File::CScriptReader reader;
  reader.OpenFromMemory(text, length);
  std::string first[1];
  if (!reader.ReadLine(1, first) || first[0] != CTalkCgImageAnime2::kMagic) return false;
  ReadAnimeText(reader, out);
  return true;
}

// ---- CTalkCgImageAnime2 ------------------------------------------------------------------------------------

CTalkCgImageAnime2::CTalkCgImageAnime2() = default;

CTalkCgImageAnime2::~CTalkCgImageAnime2() {
  ClearAnimation();
  Release();
}

POINT CTalkCgImageAnime2::GetSize() const {
  // IsLoaded looks at the frames only, so a file with frames but no pictures needs the second test
  // before front().
  if (!IsLoaded() || m_Pictures.empty()) return {0, 0};
  const SIZE size = m_Pictures.front().texture->GetSize();
  return {size.cx, size.cy};
}

void CTalkCgImageAnime2::Release() {
  m_Pictures.clear();
  m_Frames.clear();
}

// Counts four bytes a pixel from each image's size, without making textures. A file that does not
// open counts as nothing, and one listed twice counts twice. The sum stops once it reaches the
// limit, because the caller only compares it: a single 1024 x 768 picture gives 3145728 bytes,
// exactly kMaxPictureBytes, and is already refused.
uint64_t CTalkCgImageAnime2::_PictureBytes(const AnimeTextDefinition& definition) {
  uint64_t bytes = 0;
  for (const auto& picture : definition.pictures) {
    Base::Graphics::Graphics2D::CImageFile file;
    if (!file.Open(picture.fileName.c_str())) continue;
    const SIZE size = file.GetSize();
    bytes += static_cast<uint64_t>(std::max<LONG>(size.cx, 0)) * static_cast<uint64_t>(std::max<LONG>(size.cy, 0)) * 4;
    if (bytes >= kMaxPictureBytes) break;
  }
  return bytes;
}

bool CTalkCgImageAnime2::Load(const std::string& fileName, int speed, bool loop) {
  return Load(fileName, speed, loop, EffectsOn());
}

bool CTalkCgImageAnime2::Load(const std::string& fileName, int speed, bool loop, bool effects) {
  // Comes before every check, so a failed load leaves the layer empty instead of still playing the
  // previous file.
  Release();
  // With effects switched off this layer is not made at all.
  if (!effects) return false;
  Base::File::CScriptReader reader;
  if (!reader.Open(fileName.c_str())) return false;
  std::string first[1];
  if (!reader.ReadLine(1, first) || first[0] != kMagic) return false;
  AnimeTextDefinition definition;
  ReadAnimeText(reader, definition);

  // A device with little texture memory takes only small animations.
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  g3d::CD3DDeviceCaps* caps = device != nullptr ? device->GetDeviceCaps() : nullptr;
  // The order of the tests matters: _PictureBytes opens the picture files, so it runs only once
  // the device is known to be short of memory. Without a device or its caps the limit is not
  // applied.
  if (caps != nullptr && caps->GetAvailableTextureMem() <= kLowTextureMemory &&
      _PictureBytes(definition) >= kMaxPictureBytes) {
    DebugPrint("anime_text: the pictures of %s are too large for this device", fileName.c_str());
    return false;
  }

  for (const auto& entry : definition.pictures) {
    Picture picture;
    picture.texture = std::make_unique<g3d::CTextureMulti>();
    // A picture that does not load keeps its place in the list and draws nothing.
    if (!picture.texture->Load(entry.fileName.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
      DebugPrint("anime_text: picture %s of %s did not load", entry.fileName.c_str(), fileName.c_str());
    picture.columns = entry.columns;
    picture.rows = entry.rows;
    m_Pictures.push_back(std::move(picture));
  }
  m_Frames = std::move(definition.frames);
  m_FileName = fileName;
  SetSpeed(speed);
  // Release leaves the playing flag, elapsed time and index as they were, so a new file has to
  // reset them here.
  m_bPlaying = true;
  m_bLoop = loop;
  m_Elapsed = 0.0f;
  m_Index = 0;
  return true;
}

// Needs at least one frame and an index within the list; Update checks the first. Time left over
// carries into the next frame: with durations 2 and 3 and 2.5 elapsed, frame 0 ends and frame 1
// starts with 0.5 already used.
void CTalkCgImageAnime2::_Advance() {
  const int count = static_cast<int>(m_Frames.size());
  // A loop whose frames all last no time would never let the elapsed time run out: it shows one frame an
  // update instead. A lap's worth of time is taken off at once, so a high speed costs at most a lap a frame.
  double lap = 0.0;
  if (m_bLoop) {
    for (const auto& frame : m_Frames) lap += frame.duration;
    if (lap <= 0.0) {
      m_Elapsed = 0.0f;
      m_Index = (m_Index + 1) % count;
      return;
    }
  }
  int advanced = 0;
  // With <= a frame ends as soon as its full duration is reached, and a frame of duration 0 is
  // passed over at once.
  while (static_cast<float>(m_Frames[static_cast<size_t>(m_Index)].duration) <= m_Elapsed) {
    m_Elapsed -= static_cast<float>(m_Frames[static_cast<size_t>(m_Index)].duration);
    if (++m_Index >= count) {
      if (!m_bLoop) {
        m_bPlaying = false;
        m_Index = count - 1;
        // This empties m_Frames, so the return must follow directly: the loop condition would
        // otherwise index an empty list.
        Release();
        return;
      }
      m_Index = 0;
    }
    if (++advanced >= count) {
      advanced = 0;
      // With durations 2 and 3 the lap is 5. From frame 0 with 23 elapsed, one pass leaves 18, the
      // remainder is 3, and the loop ends on frame 1 with 1 left. Only loops get here, as a single
      // play returns at the last frame first, so lap is never 0.
      m_Elapsed = static_cast<float>(std::fmod(static_cast<double>(m_Elapsed), lap));
    }
  }
}

void CTalkCgImageAnime2::Update() {
  if (m_bPlaying && !m_Frames.empty()) {
    // At speed 500 the rate is 0.5, so a frame of duration 3 lasts six updates.
    m_Elapsed += m_Rate;
    _Advance();
  }
  StepAnimation();
}

void CTalkCgImageAnime2::Draw() {
  if (!IsLoaded() || m_Index < 0 || m_Index >= static_cast<int>(m_Frames.size())) return;
  const AnimeTextDefinition::Frame& frame = m_Frames[static_cast<size_t>(m_Index)];
  if (frame.picture < 0 || frame.picture >= static_cast<int>(m_Pictures.size())) return;
  const Picture& picture = m_Pictures[static_cast<size_t>(frame.picture)];
  if (!picture.texture->IsValid()) return;
  GameBase::CDivideTexture cells;
  cells.Create(picture.texture.get(), picture.columns, picture.rows);

  // Added in 64 bits, because the offsets come straight from the file and could overflow an int.
  int64_t px = static_cast<int64_t>(m_X) + frame.x, py = static_cast<int64_t>(m_Y) + frame.y;
  if (EffectsOn()) px += m_OffsetX, py += m_OffsetY;
  const CMatrix m = BuildTransform(static_cast<float>(px), static_cast<float>(py));

  // Only the frame's alpha colours the cell: the layer's bright, blur and base alpha are not applied.
  const DWORD color = static_cast<DWORD>(frame.alpha) << 24 | 0x00FFFFFFu;
  // Set only after the early returns above, so every path that changes the filter also reaches the
  // call that sets it to 1, 1 at the end. An unknown blend mode draws nothing but still gets
  // there.
  GameBase::SetTextureFilter(2, 2);
  switch (m_BlendMode) {
    case 0: cells.DrawTransform(frame.column, frame.row, m, 0.0f, 0.0f, color); break;
    case 1: cells.DrawAddTransform(frame.column, frame.row, m, 0.0f, 0.0f, color); break;
    case 2: cells.DrawSubTransform(frame.column, frame.row, m, 0.0f, 0.0f, color); break;
    default: break;
  }
  GameBase::SetTextureFilter(1, 1);
}

}  // namespace VuskGameSDK4th::GameLibrary
