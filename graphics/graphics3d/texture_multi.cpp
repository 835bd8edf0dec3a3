#include "graphics/graphics3d/texture_multi.h"

#include <algorithm>
#include <memory>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/tile_grid.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

CTextureMulti::~CTextureMulti() { Release(); }

void CTextureMulti::_DeleteTiles(std::vector<CD3DTexture*>& tiles) {
  for (CD3DTexture* tile : tiles) {
    tile->Release();
    delete tile;
  }
  tiles.clear();
}

void CTextureMulti::Release() {
  _UnregisterRestore();
  _DeleteTiles(m_Tiles);
  _DeleteTiles(m_Kept.tiles);
  m_Kept = Kept{};
  m_MadeWrites.clear();
  m_LoadedKey = 0;
  m_bColorKey = false;
  m_FileName.clear();
  m_Restore = RestoreRecord{};
  m_Columns = m_Rows = m_Width = m_Height = m_TextureWidth = m_TextureHeight = 0;
}

D3DFORMAT CTextureMulti::GetFormat() const {
  return IsValid() ? static_cast<D3DFORMAT>(m_Tiles[0]->GetFormat()) : 0;
}

D3DPOOL CTextureMulti::GetPool() const { return IsValid() ? m_Tiles[0]->GetPool() : 0; }

CD3DTexture* CTextureMulti::GetTile(int column, int row) const {
  if (!IsValid() || column < 0 || row < 0 || column >= m_Columns || row >= m_Rows) return nullptr;
  return m_Tiles[static_cast<size_t>(column + row * m_Columns)];
}

SIZE CTextureMulti::GetTileSize(int column, int row) const {
  const CD3DTexture* tile = GetTile(column, row);
  return tile ? tile->GetSize() : SIZE{0, 0};
}

SIZE CTextureMulti::GetTileTextureSize(int column, int row) const {
  const CD3DTexture* tile = GetTile(column, row);
  return tile ? tile->GetTextureSize() : SIZE{0, 0};
}

bool CTextureMulti::_BuildGrid(int width, int height, std::vector<int>& columns, std::vector<int>& rows) const {
  CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (caps == nullptr) return false;
  const TileGrid grid = BuildTileGrid(width, height, caps->GetMaxTextureWidth(), caps->GetMaxTextureHeight(),
                                      caps->IsSquareTextureOnly());
  columns.assign(grid.columnWidths.begin(), grid.columnWidths.end());
  rows.assign(grid.rowHeights.begin(), grid.rowHeights.end());
  return !columns.empty() && !rows.empty();
}

bool CTextureMulti::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  Release();
  std::vector<int> columns, rows;
  if (width < 1 || height < 1 || !_BuildGrid(width, height, columns, rows)) return false;
  for (int th : rows) {
    for (int tw : columns) {
      auto tile = std::make_unique<CD3DTexture>();
      tile->SetAutoRestore(false);
      if (!tile->Create(tw, th, format, pool, renderTarget)) {
        Release();
        if (format == 21 || format == 22) return Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
        return false;
      }
      m_Tiles.push_back(tile.release());
    }
  }
  m_Columns = static_cast<int>(columns.size());
  m_Rows = static_cast<int>(rows.size());
  m_Width = width;
  m_Height = height;
  for (int w : columns) m_TextureWidth += w;
  for (int h : rows) m_TextureHeight += h;
  m_bColorKey = false;
  m_FileName.clear();
  _RegisterRestore();
  return true;
}

bool CTextureMulti::LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool,
                              bool colorKey) {
  Release();
  CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (caps == nullptr || picture == nullptr || !picture->IsValid()) return false;
  const SIZE size = picture->GetSize();
  CD3DSurface temporary;
  const DWORD key = GetColorKey();
  temporary.SetColorKey(key);
  if (!temporary.LoadImage(picture, format, colorKey)) return false;
  std::vector<int> columns, rows;
  if (!_BuildGrid(size.cx, size.cy, columns, rows)) return false;
  const bool square = caps->IsSquareTextureOnly();
  int y = 0;
  for (int th : rows) {
    int x = 0;
    for (int tw : columns) {
      const int pw = std::max(0, std::min(tw, static_cast<int>(size.cx) - x));
      const int ph = std::max(0, std::min(th, static_cast<int>(size.cy) - y));
      auto tile = std::make_unique<CD3DTexture>();
      tile->SetAutoRestore(false);
      // Transparent black wherever the piece does not reach, written once: the piece's own texels are only
      // copied, not cleared first (the repeated edge below is cleared with the rest, then copied over).
      bool ok = tile->Create(tw, th, format, pool, false);
      if (ok && pw < tw && ph > 0) ok = tile->FillRect(0, RECT{pw, 0, tw, ph});
      if (ok && ph < th) ok = tile->FillRect(0, RECT{0, ph, tw, th});
      if (ok && pw > 0 && ph > 0) ok = tile->CopyFromD3DSurface(&temporary, 0, 0, x, y, pw, ph);
      if (!ok) {
        Release();
        if (format == 21 || format == 22) return LoadImage(picture, D3DFMT_A4R4G4B4, pool, colorKey);
        return false;
      }
      if (!square && pw > 0 && ph > 0) {
        // The piece's edge repeated once, so a filtered draw does not fade into the unused texels.
        if (pw < tw) tile->CopyFromD3DSurface(&temporary, pw, 0, x + pw - 1, y, 1, ph);
        if (ph < th) tile->CopyFromD3DSurface(&temporary, 0, ph, x, y + ph - 1, pw, 1);
      }
      m_Tiles.push_back(tile.release());
      x += tw;
    }
    y += th;
  }
  m_Columns = static_cast<int>(columns.size());
  m_Rows = static_cast<int>(rows.size());
  m_Width = size.cx;
  m_Height = size.cy;
  for (int w : columns) m_TextureWidth += w;
  for (int h : rows) m_TextureHeight += h;
  m_bColorKey = colorKey;
  m_FileName = picture->GetFileName();
  m_LoadedKey = key;
  NoteMade();
  _RegisterRestore();
  return true;
}

bool CTextureMulti::Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  Graphics2D::CImageFile picture;
  if (fileName == nullptr || !picture.Open(fileName)) return false;
  return LoadImage(&picture, format, pool, colorKey);
}

CTextureMulti::RestoreRecord CTextureMulti::_MakeRecord(bool releasedForReset, bool unloaded) const {
  RestoreRecord r;
  r.releasedForReset = releasedForReset;
  r.unloaded = unloaded;
  r.fileName = m_FileName;
  r.width = m_Width;
  r.height = m_Height;
  r.format = GetFormat();
  r.pool = GetPool();
  r.colorKey = m_bColorKey;
  return r;
}

void CTextureMulti::_Rebuild(const RestoreRecord& r) {
  if (!r.fileName.empty()) {
    Load(r.fileName.c_str(), r.format, r.pool, r.colorKey);
  } else {
    Create(r.width, r.height, r.format, r.pool, false);
  }
}

void CTextureMulti::NoteMade() {
  m_MadeWrites.clear();
  for (const CD3DTexture* tile : m_Tiles) m_MadeWrites.push_back(tile->GetWriteStamp());
}

bool CTextureMulti::ReleaseKeepingTiles() {
  // Direct3D keeps managed and system-memory textures whole across a Reset; a tile that may have been
  // written since the picture was made would come back with the writes a rebuild drops.
  bool keep = IsValid() && m_MadeWrites.size() == m_Tiles.size();
  for (size_t i = 0; keep && i < m_Tiles.size(); ++i) {
    const CD3DTexture* tile = m_Tiles[i];
    keep = tile->GetWriteStamp() == m_MadeWrites[i] && !tile->IsRenderTarget() &&
           (tile->GetPool() == D3DPOOL_MANAGED || tile->GetPool() == D3DPOOL_SYSTEMMEM);
  }
  Kept kept;
  if (keep) {
    kept.tiles.swap(m_Tiles);
    kept.madeWrites = m_MadeWrites;
    kept.columns = m_Columns;
    kept.rows = m_Rows;
    kept.width = m_Width;
    kept.height = m_Height;
    kept.textureWidth = m_TextureWidth;
    kept.textureHeight = m_TextureHeight;
    kept.fileName = m_FileName;
    kept.colorKey = m_bColorKey;
    kept.loadedKey = m_LoadedKey;
  }
  Release();
  m_Kept = std::move(kept);
  return keep;
}

bool CTextureMulti::TakeBackKeptTiles() {
  Kept kept = std::move(m_Kept);
  m_Kept = Kept{};
  CD3DDevice* device = GetD3DDevice();
  // A key plane changed since the load would cut other pixels from a reloaded picture. (Asked while
  // released, as the load asked.)
  const bool keyHolds = !kept.colorKey || kept.loadedKey == GetColorKey();
  if (kept.tiles.empty() || device == nullptr || !device->AreKeptResourcesValid() || !keyHolds) {
    _DeleteTiles(kept.tiles);
    return false;
  }
  Release();
  m_Tiles.swap(kept.tiles);
  m_MadeWrites = kept.madeWrites;
  m_Columns = kept.columns;
  m_Rows = kept.rows;
  m_Width = kept.width;
  m_Height = kept.height;
  m_TextureWidth = kept.textureWidth;
  m_TextureHeight = kept.textureHeight;
  m_FileName = kept.fileName;
  m_bColorKey = kept.colorKey;
  m_LoadedKey = kept.loadedKey;
  _RegisterRestore();
  return true;
}

void CTextureMulti::ReleaseResource() {
  if (!IsValid() && m_Restore.unloaded) return;
  const RestoreRecord record = _MakeRecord(true, false);
  // Only a picture of a file is kept here: what else a texture holds is its owner's to make again.
  if (m_FileName.empty()) {
    Release();
  } else {
    ReleaseKeepingTiles();
  }
  m_Restore = record;
}

void CTextureMulti::RestoreResource() {
  if (!m_Restore.releasedForReset || m_Restore.unloaded) return;
  const RestoreRecord record = m_Restore;
  if (TakeBackKeptTiles()) return;
  Release();
  _Rebuild(record);
}

void CTextureMulti::Unload() {
  if (!IsValid()) return;
  const RestoreRecord record = _MakeRecord(false, true);
  Release();
  m_Restore = record;
}

void CTextureMulti::Reload() {
  if (!m_Restore.unloaded) return;
  const RestoreRecord record = m_Restore;
  Release();
  _Rebuild(record);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
