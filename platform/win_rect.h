#pragma once
// Rectangle helpers of the user interface library.

#include "platform/win_types.h"

/// The intersection of `a` and `b` into `out` and TRUE; when it is empty (either rectangle empty, or no
/// overlap) `out` becomes all zero and the result is FALSE. `out` may be one of the inputs.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
/// The smallest rectangle holding `a` and `b` into `out` and TRUE; an empty rectangle adds nothing, and when
/// both are empty `out` becomes all zero and the result is FALSE. `out` may be one of the inputs.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
