// The program's entry point.

#include "base/appframe/app_initializer.h"
#include "game/program.h"
#include "graphics/graphics2d/pixel_format.h"

int main() {
  VuskGameSDK4th::Base::AppFrame::SetBlendTableBuilder(
      &VuskGameSDK4th::Base::Graphics::Graphics2D::BuildBlendTables);
  // The application object and its window come later; until then the program starts up, writes its run
  // stamps to the log and ends.
  return RunProgram([] { return false; });
}
