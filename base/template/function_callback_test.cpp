#include "base/template/function_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/template/function_callback_obj.h"
#include "base/template/function_callback_vm0.h"
#include "base/testing/log_capture.h"

using VuskGameSDK4th::Base::Template::function_callback;
using VuskGameSDK4th::Base::Template::function_callback_obj;
using VuskGameSDK4th::Base::Template::function_callback_v;
using VuskGameSDK4th::Base::Template::function_callback_vm0;

namespace {

struct Counter {
  int calls = 0;
  void Bump() { ++calls; }
};

// Records its own destruction, to see when a handle lets go of it.
class Tracked : public function_callback_v {
 public:
  explicit Tracked(std::vector<std::string>* events) : m_events(events) {}
  ~Tracked() override { m_events->push_back("deleted"); }
  void Call() override { m_events->push_back("called"); }

 private:
  std::vector<std::string>* m_events;
};

int g_plainCalls = 0;
void PlainFunction() { ++g_plainCalls; }

}  // namespace

TEST(FunctionCallback, MemberCallbackCallsAndRebinds) {
  Counter first;
  Counter second;
  function_callback_vm0<Counter> callback(&first, &Counter::Bump);
  callback.Call();
  callback.inner_bind(&second);
  callback.Call();
  callback.Call();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 2);
}

TEST(FunctionCallback, PlainFunctionCannotBeBound) {
  enginetest::LogCapture log;
  function_callback_v callback(&PlainFunction);
  callback.inner_bind(nullptr);
  callback.Call();
  EXPECT_EQ(g_plainCalls, 1);
  EXPECT_EQ(log.Count("function_callback::inner_bind() グローバルな関数に対してbindは行えない"), 1u);
  function_callback_v empty;
  empty.Call();  // nothing to call
}

TEST(FunctionCallbackObj, CopiesShareTheCallableUntilTheLastGoes) {
  std::vector<std::string> events;
  {
    function_callback_obj<void> a(new Tracked(&events));
    function_callback_obj<void> b = a;
    function_callback_obj<void> c;
    EXPECT_TRUE(c.IsEmpty());
    c.Call();  // empty: nothing happens
    c = b;
    const function_callback_obj<void>& same = c;
    c = same;  // assigning a handle to itself keeps the callable
    a.Clear();
    b.Call();
    EXPECT_EQ(b.Get(), c.Get());
    b = function_callback_obj<void>();
    EXPECT_EQ(events, std::vector<std::string>({"called"}));
  }
  EXPECT_EQ(events, std::vector<std::string>({"called", "deleted"}));
}

TEST(FunctionCallbackObj, NewCallableDeletesAnUnsharedPreviousOneAndSparesAShared) {
  std::vector<std::string> unshared;
  std::vector<std::string> shared;
  function_callback_obj<void> handle(new Tracked(&unshared));
  handle.Set(new Tracked(&shared));
  EXPECT_EQ(unshared, std::vector<std::string>({"deleted"}));

  function_callback_obj<void> copy = handle;  // e.g. a thread still running the callable
  handle.Set(nullptr);
  EXPECT_TRUE(handle.IsEmpty());
  EXPECT_TRUE(shared.empty());
  copy.Call();
  copy.Clear();
  EXPECT_EQ(shared, std::vector<std::string>({"called", "deleted"}));
}
