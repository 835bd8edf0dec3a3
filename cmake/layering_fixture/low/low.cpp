#include "low/low.h"
#include "loop_a/loop_a.h"  // linked, not used
