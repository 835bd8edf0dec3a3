#include "high/high.h"
#include "low/testing/fake.h"
#include "stray/stray.h"
