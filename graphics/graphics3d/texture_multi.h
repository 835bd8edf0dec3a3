#pragma once
// The texture nearly every picture uses: a grid of power-of-two CD3DTexture tiles cut so that little memory
// is wasted and no tile exceeds the device's maximum. The tiles never register for restore; the whole
// texture does, and rebuilds itself from its picture file (or its size) after a reset or an unload.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureMulti : public IImageTexture {
 public:
  CTextureMulti() = default;
  ~CTextureMulti() override;

  void Release() override;
  bool IsValid() const override { return !m_Tiles.empty(); }
  D3DFORMAT GetFormat() const override;
  D3DPOOL GetPool() const override;
  SIZE GetTileCount() const override { return {m_Columns, m_Rows}; }
  SIZE GetTileSize(int column, int row) const override;
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  SIZE GetTileTextureSize(int column, int row) const override;
  SIZE GetTextureSize() const override { return {m_TextureWidth, m_TextureHeight}; }
  CD3DTexture* GetTile(int column, int row) const override;
  void Unload() override;
  void Reload() override;

  /// Formats 21 and 22 whose tiles cannot be made are tried once more, whole, as A4R4G4B4.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) override;
  /// In a tile the picture fills only partly, the piece's last column and row are repeated once beyond it,
  /// so filtering at the edge never reaches transparent texels.
  bool LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;
  /// A file that does not open leaves the current picture in place.
  bool Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

  /// Notes that the tiles now hold the picture as their maker wants it back after a device reset (a load
  /// notes it itself).
  void NoteMade();
  /// Around a device reset: lets the device memory go like Release, but keeps the tiles when nothing may
  /// have written them since NoteMade and their pool survives a reset. False: nothing kept, released.
  bool ReleaseKeepingTiles();
  /// After the reset: takes the kept tiles back when the device says they survived it. False: nothing
  /// taken (anything kept is let go), the texture is to be rebuilt.
  bool TakeBackKeptTiles();

 private:
  struct RestoreRecord {
    bool releasedForReset = false;
    bool unloaded = false;
    std::string fileName;
    int width = 0;
    int height = 0;
    D3DFORMAT format = 0;
    D3DPOOL pool = 0;
    bool colorKey = false;
  };
  bool _BuildGrid(int width, int height, std::vector<int>& columns, std::vector<int>& rows) const;
  RestoreRecord _MakeRecord(bool releasedForReset, bool unloaded) const;
  void _Rebuild(const RestoreRecord& record);

  std::vector<CD3DTexture*> m_Tiles;
  int m_Columns = 0;
  int m_Rows = 0;
  int m_Width = 0;
  int m_Height = 0;
  int m_TextureWidth = 0;
  int m_TextureHeight = 0;
  std::string m_FileName;
  bool m_bColorKey = false;
  RestoreRecord m_Restore;
  // The tiles' write stamps when NoteMade was last called (empty: not noted), and the key plane a load
  // cut with.
  std::vector<uint64_t> m_MadeWrites;
  DWORD m_LoadedKey = 0;
  // What ReleaseKeepingTiles kept, to be taken back or let go by the restore.
  struct Kept {
    std::vector<CD3DTexture*> tiles;
    std::vector<uint64_t> madeWrites;
    int columns = 0, rows = 0, width = 0, height = 0, textureWidth = 0, textureHeight = 0;
    std::string fileName;
    bool colorKey = false;
    DWORD loadedKey = 0;
  };
  Kept m_Kept;
  static void _DeleteTiles(std::vector<CD3DTexture*>& tiles);
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
