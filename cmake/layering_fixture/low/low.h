#pragma once
#include "high/high.h"  // upward: not allowed
#include <vector>
