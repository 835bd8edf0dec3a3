#include "base/appframe/app_callback_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

class Callback : public Template::function_callback {
 public:
  Callback(std::function<void()> body, int* destroyed) : m_Body(std::move(body)), m_Destroyed(destroyed) {}
  ~Callback() override { ++*m_Destroyed; }
  void Call() override { m_Body(); }

 private:
  std::function<void()> m_Body;
  int* m_Destroyed;
};

TEST(AppCallbackList, RunsEachListOnceInOrderAndNeverLateEntries) {
  std::string trace;
  int destroyed = 0;
  {
    CAppCallbackList list;
    list.AddStartup(new Callback([&] { trace += "s1 "; }, &destroyed));
    list.AddShutdown(new Callback([&] { trace += "d1 "; }, &destroyed));
    list.AddStartup(nullptr);
    list.AddStartup(new Callback(
        [&] {
          trace += "s2 ";
          list.AddStartup(new Callback([&] { trace += "late "; }, &destroyed));  // from inside the run
        },
        &destroyed));
    list.RunStartup();
    EXPECT_EQ(destroyed, 3) << "run entries and the late one are deleted once the list is done";
    list.AddStartup(new Callback([&] { trace += "after "; }, &destroyed));
    list.RunStartup();
    list.RunShutdown();
    list.RunShutdown();
    EXPECT_EQ(trace, "s1 s2 d1 ");
  }
  EXPECT_EQ(destroyed, 5);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
