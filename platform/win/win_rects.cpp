/*
 * Rectangle tests and unions in which a rectangle without positive width and height counts as
 * empty and adds nothing to a union, so the stray coordinates of an empty one cannot stretch the
 * result.
 */
#include <algorithm>

#include "winuser.h"

BOOL IsRectEmpty(const RECT* rect) { return rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL UnionRect(RECT* destination, const RECT* first, const RECT* second) {
  const bool firstEmpty = IsRectEmpty(first);
  const bool secondEmpty = IsRectEmpty(second);
  if (firstEmpty && secondEmpty) {
    *destination = RECT{};
    return FALSE;
  }
  if (firstEmpty) {
    *destination = *second;
    return TRUE;
  }
  if (secondEmpty) {
    *destination = *first;
    return TRUE;
  }
  *destination = RECT{std::min(first->left, second->left), std::min(first->top, second->top),
                      std::max(first->right, second->right), std::max(first->bottom, second->bottom)};
  return TRUE;
}
