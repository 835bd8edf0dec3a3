#pragma once
#include <high/high.h>  // upward, written with angle brackets
