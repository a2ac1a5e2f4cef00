#pragma once
// A fixture that loads the built shared library as a host does and closes it after the test.

#include <dlfcn.h>
#include <gtest/gtest.h>

class SharedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(MIVRA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // The exported symbol, null when the library has none of that name.
  template <typename F>
  F Lookup(const char *name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }

  void *handle_ = nullptr;
};
