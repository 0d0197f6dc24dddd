// A scope guard: runs its function when the frame that holds it ends,
// however it ends (also at co_return, or when a coroutine frame is destroyed).
#pragma once

#include <utility>

namespace temel {

template <class F>
class Sonunda {
 public:
  explicit Sonunda(F f) : f_(std::move(f)) {}
  Sonunda(const Sonunda&) = delete;
  Sonunda& operator=(const Sonunda&) = delete;
  ~Sonunda() { f_(); }

 private:
  F f_;
};

}  // namespace temel
