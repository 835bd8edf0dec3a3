#include "graphics/graphics3d/restore3d_resource_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

HWND const kWindowA = reinterpret_cast<HWND>(static_cast<intptr_t>(0xA1));
HWND const kWindowB = reinterpret_cast<HWND>(static_cast<intptr_t>(0xB2));

// A resource that notes its calls and may run an action of the test's inside one of them.
class Resource : public g3d::IRestore3DResource {
 public:
  Resource(std::vector<std::string>& journal, std::string name) : m_Journal(journal), m_Name(std::move(name)) {}
  ~Resource() override { g3d::CRestore3DResourceManager::GetInstance().Remove(this); }
  void ReleaseResource() override { Note("release"); }
  void RestoreResource() override { Note("restore"); }
  void FinalizeResource() override { Note("finalize"); }
  std::function<void()> inside;

 private:
  void Note(const char* what) {
    m_Journal.push_back(m_Name + "." + what);
    if (inside) inside();
  }
  std::vector<std::string>& m_Journal;
  std::string m_Name;
};

class RestoreRegistryTest : public ::testing::Test {
 protected:
  g3d::CRestore3DResourceManager& registry = g3d::CRestore3DResourceManager::GetInstance();
  std::vector<std::string> journal;
};

TEST_F(RestoreRegistryTest, PassesCallTheLiveResourcesOfTheirWindowInOrder) {
  Resource a(journal, "a"), b(journal, "b"), other(journal, "other");
  registry.Add(&a, kWindowA);
  registry.Add(&b, kWindowA);
  registry.Add(&a, kWindowA);  // twice: still one entry
  registry.Add(&other, kWindowB);
  EXPECT_EQ(registry.GetCount(kWindowA), 2);

  registry.ReleaseAll(kWindowA);
  registry.RestoreAll(kWindowA);
  registry.FinalizeAll(kWindowB);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.release", "b.release", "a.restore", "b.restore", "other.finalize"}));

  registry.Remove(&a);
  journal.clear();
  registry.ReleaseAll(kWindowA);
  EXPECT_EQ(journal, std::vector<std::string>{"b.release"});
}

TEST_F(RestoreRegistryTest, RemovingAResourceDropsItsEntriesOfEveryWindow) {
  Resource shared(journal, "shared"), keeper(journal, "keeper");
  registry.Add(&shared, kWindowA);
  registry.Add(&shared, kWindowB);
  registry.Add(&keeper, kWindowB);
  registry.Remove(&shared);
  EXPECT_EQ(registry.GetCount(kWindowA), 0);
  EXPECT_EQ(registry.GetCount(kWindowB), 1);

  // The same inside a pass: the resource is gone from the other window's list too.
  registry.Add(&shared, kWindowA);
  registry.Add(&shared, kWindowB);
  keeper.inside = [&] { registry.Remove(&shared); };
  registry.ReleaseAll(kWindowB);
  EXPECT_EQ(journal, std::vector<std::string>{"keeper.release"});
  EXPECT_EQ(registry.GetCount(kWindowA), 0);
  EXPECT_EQ(registry.GetCount(kWindowB), 1);
  registry.Remove(&keeper);
}

TEST_F(RestoreRegistryTest, AResourceDeletedDuringAPassIsNotCalledAndItsEntryGoes) {
  Resource first(journal, "first");
  auto victim = std::make_unique<Resource>(journal, "victim");
  registry.Add(&first, kWindowA);
  registry.Add(victim.get(), kWindowA);
  first.inside = [&] { victim.reset(); };
  registry.ReleaseAll(kWindowA);
  EXPECT_EQ(journal, std::vector<std::string>{"first.release"});
  EXPECT_EQ(registry.GetCount(kWindowA), 1);
  registry.Remove(&first);
}

TEST_F(RestoreRegistryTest, AResourceCreatedDuringAPassJoinsAfterIt) {
  Resource maker(journal, "maker");
  std::unique_ptr<Resource> made;
  registry.Add(&maker, kWindowA);
  maker.inside = [&] {
    if (made) return;
    made = std::make_unique<Resource>(journal, "made");
    registry.Add(made.get(), kWindowA);
    registry.Add(made.get(), kWindowA);  // the pending entry is not doubled either
  };
  registry.RestoreAll(kWindowA);
  EXPECT_EQ(journal, std::vector<std::string>{"maker.restore"});
  EXPECT_EQ(registry.GetCount(kWindowA), 2);
  journal.clear();
  registry.ReleaseAll(kWindowA);
  EXPECT_EQ(journal, (std::vector<std::string>{"maker.release", "made.release"}));
  registry.Remove(&maker);
  made.reset();
  EXPECT_EQ(registry.GetCount(kWindowA), 0);
}

TEST_F(RestoreRegistryTest, TheCurrentResourceMayLeaveAndRejoinWithoutLosingItsEntry) {
  Resource self(journal, "self");
  registry.Add(&self, kWindowA);
  self.inside = [&] {
    registry.Remove(&self);
    registry.Add(&self, kWindowA);
  };
  registry.RestoreAll(kWindowA);
  EXPECT_EQ(registry.GetCount(kWindowA), 1);
  registry.Remove(&self);
}

TEST_F(RestoreRegistryTest, AResourceAddedAndRemovedWithinOnePassLeavesNoEntry) {
  Resource maker(journal, "maker");
  registry.Add(&maker, kWindowA);
  maker.inside = [&] {
    Resource passing(journal, "passing");
    registry.Add(&passing, kWindowA);
  };  // its destructor removes it again, still inside the pass
  registry.ReleaseAll(kWindowA);
  EXPECT_EQ(registry.GetCount(kWindowA), 1);
  maker.inside = nullptr;
  journal.clear();
  registry.ReleaseAll(kWindowA);
  EXPECT_EQ(journal, std::vector<std::string>{"maker.release"});
  registry.Remove(&maker);
}

}  // namespace
