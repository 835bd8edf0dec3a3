// The program's entry point.

#include <memory>

#include "base/appframe/app_initializer.h"
#include "game/my_app_base.h"
#include "game/program.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "sound/direct_sound_frame.h"

int main() {
  VuskGameSDK4th::Base::AppFrame::SetBlendTableBuilder(
      &VuskGameSDK4th::Base::Graphics::Graphics2D::BuildBlendTables);
  VuskGameSDK4th::Base::Sound::RegisterDirectSoundFrame();
  // The application object outlives the wait for every engine thread: its own thread uses it until the end.
  std::unique_ptr<CMyAppBase> app;
  const int code = RunProgram([&app] {
    app = std::make_unique<CMyAppBase>();
    return app->Run();
  });
  app.reset();
  return code;
}
