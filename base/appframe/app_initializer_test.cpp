#include "base/appframe/app_initializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/appframe/app_callback_list.h"
#include "base/auxiliary/path_functions.h"
#include "base/testing/temp_folder.h"
#include "platform/win_process.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

namespace fs = std::filesystem;

class Callback : public Template::function_callback {
 public:
  explicit Callback(std::function<void()> body) : m_Body(std::move(body)) {}
  void Call() override { m_Body(); }

 private:
  std::function<void()> m_Body;
};

std::string g_Trace;
void BuildTables() { g_Trace += "tables "; }

TEST(AppInitializer, RunsTheStartUpSequenceInOrderAndShutsDown) {
  const fs::path startFolder = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("app_initializer_test_" + enginetest::RunTag());
  fs::remove_all(dir);
  fs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary) << "AppName\tInitTest\r\nFPS\t30\r\n";
  fs::current_path(dir);

  AddStartupCallback(new Callback([&] {
    g_Trace += "startup ";
    // The key table is read and the folder is still the one the process started in.
    EXPECT_EQ(CAppInitializer::GetInitializerScript().GetString("AppName"), "InitTest");
    EXPECT_EQ(fs::current_path(), dir);
  }));
  AddShutdownCallback(new Callback([] { g_Trace += "shutdown "; }));
  SetBlendTableBuilder(&BuildTables);
  {
    CAppInitializer initializer(nullptr, nullptr, "text kept, not split", 1);
    EXPECT_EQ(g_Trace, "startup tables ");
    EXPECT_EQ(fs::current_path(), fs::path(platform::EnginePathToHost(Auxiliary::GetModuleDirectory()))) << "the program folder is current";
    EXPECT_EQ(CAppInitializer::GetInitializerScript().GetInt("FPS"), 30);

    const int count = CAppInitializer::GetArgCount();
    ASSERT_GE(count, 1) << "argument 0 is the program path";
    EXPECT_EQ(CAppInitializer::GetArg(count), "");
    EXPECT_EQ(CAppInitializer::GetArg(-1), "");

    EXPECT_EQ(CAppInitializer::GetGdiObjectCount(), 0u);
    EXPECT_EQ(CAppInitializer::GetHandleCount(), 0u);
    EXPECT_EQ(CAppInitializer::GetWorkingSetPeak(), 0u);

    AddStartupCallback(new Callback([] { g_Trace += "late "; }));
  }
  SetBlendTableBuilder(nullptr);
  EXPECT_EQ(g_Trace, "startup tables shutdown ");
  EXPECT_EQ(CAppInitializer::GetArgCount(), 0) << "after its life the accessors answer empty";
  EXPECT_EQ(CAppInitializer::GetInitializerScript().GetString("AppName"), "");
  fs::current_path(startFolder);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
