#include "high/high.h"
#include "low/testing/fake.h"  // a test double in a library
