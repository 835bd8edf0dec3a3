#include "low/low.h"
#include "low/testing/fake.h"  // a test double: tests only
#include "high/high.h"  // a test of low uses what low may not
