#pragma once
#include "low/low.h"
#include "stray/stray.h"  // a folder no component declares
