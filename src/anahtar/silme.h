// Wiping memory that held key material before it is given back, so a freed
// block or a reused buffer never carries a seed or a key text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace anahtar {

// Overwrites the whole allocation, not only the used part.
void Sil(std::string& metin);
void Sil(std::vector<std::uint8_t>& bayt);

// Wipes a buffer when the scope ends (declare it after the buffer).
template <class T>
class Silinecek {
 public:
  explicit Silinecek(T& kap) : kap_(kap) {}
  ~Silinecek() { Sil(kap_); }
  Silinecek(const Silinecek&) = delete;
  Silinecek& operator=(const Silinecek&) = delete;

 private:
  T& kap_;
};

}  // namespace anahtar
