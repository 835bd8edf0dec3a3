#include "platform/win_rect.h"

#include <algorithm>

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  const auto empty = [](const RECT* r) { return r->left >= r->right || r->top >= r->bottom; };
  if (empty(a) && empty(b)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (empty(a) || empty(b)) {
    *out = empty(a) ? *b : *a;
    return TRUE;
  }
  *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
