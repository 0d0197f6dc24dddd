// A fixture that clears UZAK_GELISTIRME for one test (so the relay guard is
// in force whatever the developer's shell holds) and restores it afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

class GelistirmeOrtami : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* d = std::getenv(kAd)) eski_ = d;
    unsetenv(kAd);
  }
  void TearDown() override {
    if (eski_) {
      setenv(kAd, eski_->c_str(), 1);
    } else {
      unsetenv(kAd);
    }
  }
  // Sets the variable for the rest of the test.
  static void ayarla(const char* deger) { setenv(kAd, deger, 1); }

  static constexpr const char* kAd = "UZAK_GELISTIRME";

 private:
  std::optional<std::string> eski_;
};
