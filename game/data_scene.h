#pragma once
// The data pages (scenes 5 to 8, load or save); for now the page's name, and back on a click.

#include "game/pending_scene.h"

class CDataScene : public CPendingScene {
 public:
  explicit CDataScene(bool loadPage) : CPendingScene(loadPage ? "ロード" : "セーブ"), m_bLoadPage(loadPage) {}
  bool IsLoadPage() const { return m_bLoadPage; }

 private:
  bool m_bLoadPage;
};
