#include "game/app.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"

namespace {

// "FPS" is optional: without it the documented 60 holds, and nothing reads as an error in the log.
TEST(App, AMissingFrameRateKeyIsNotReportedAsOutOfRange) {
  enginetest::LogCapture log;
  { CApp app; }
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("FPS"), std::string::npos) << line;
}

}  // namespace
