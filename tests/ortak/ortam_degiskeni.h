// An environment variable set (or with nullopt unset) for one scope and put
// back as it was when the value goes.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace testler {

class OrtamDegiskeni {
 public:
  OrtamDegiskeni(std::string ad, const std::optional<std::string>& deger) : ad_(std::move(ad)) {
    if (const char* eski = std::getenv(ad_.c_str())) eski_ = eski;
    if (deger) {
      ::setenv(ad_.c_str(), deger->c_str(), 1);
    } else {
      ::unsetenv(ad_.c_str());
    }
  }
  OrtamDegiskeni(const OrtamDegiskeni&) = delete;
  OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;
  ~OrtamDegiskeni() {
    if (eski_) {
      ::setenv(ad_.c_str(), eski_->c_str(), 1);
    } else {
      ::unsetenv(ad_.c_str());
    }
  }

 private:
  std::string ad_;
  std::optional<std::string> eski_;
};

}  // namespace testler
