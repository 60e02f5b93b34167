// The handle holder: each handle it was given closed exactly once, none for
// the values that mean no handle, none for one it gave up.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "owned_handle.h"

namespace {

std::vector<std::uintptr_t> closedKeys;
void CloseKey(std::uintptr_t key) { closedKeys.push_back(key); }
using Key = OwnedHandle<std::uintptr_t, &CloseKey>;

std::vector<void*> closedObjects;
void CloseObject(void* object) { closedObjects.push_back(object); }
using Object = OwnedHandle<void*, &CloseObject>;

class OwnedHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    closedKeys.clear();
    closedObjects.clear();
  }
};

TEST_F(OwnedHandleTest, ClosesWhatItHoldsOnceWhenItGoesAndWhenItTakesAnother) {
  {
    Key key(7);
    key.reset(8);
    EXPECT_EQ(closedKeys, std::vector<std::uintptr_t>{7});
  }
  EXPECT_EQ(closedKeys, (std::vector<std::uintptr_t>{7, 8}));
}

TEST_F(OwnedHandleTest, AMoveHandsTheHandleOnAndClosesWhatTheTargetHeld) {
  {
    Key first(1), second(2);
    second = std::move(first);
    EXPECT_EQ(closedKeys, std::vector<std::uintptr_t>{2});
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), 1u);
    Key third(std::move(second));
    EXPECT_EQ(third.get(), 1u);
  }
  EXPECT_EQ(closedKeys, (std::vector<std::uintptr_t>{2, 1}));
}

TEST_F(OwnedHandleTest, AHandleGivenUpIsNotClosed) {
  {
    Key key(5);
    EXPECT_EQ(key.release(), 5u);
  }
  EXPECT_TRUE(closedKeys.empty());
}

// A null pointer, and all bits set (INVALID_HANDLE_VALUE), are no handle; for
// a number, only zero.
TEST_F(OwnedHandleTest, TheValuesThatMeanNoHandleAreNeverClosed) {
  void* const allBits = reinterpret_cast<void*>(~std::uintptr_t{0});
  int object = 0;
  { Object none, null(nullptr), invalid(allBits), real(&object); }
  EXPECT_EQ(closedObjects, std::vector<void*>{&object});
  { Key none, zero(0), allBitsKey(~std::uintptr_t{0}); }
  EXPECT_EQ(closedKeys, std::vector<std::uintptr_t>{~std::uintptr_t{0}});
}

}  // namespace
