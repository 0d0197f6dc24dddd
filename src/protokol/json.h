// The JSON value kept by the free-form fields (`parametreler`, `alanlar`):
// numbers read from the wire are doubles; integers appear only when the agent
// stores them itself. Object keys are kept in byte order, the order they are written in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace protokol::json {

class Deger;
using Dizi = std::vector<Deger>;
using Nesne = std::map<std::string, Deger, std::less<>>;

class Deger {
 public:
  using Tur = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Dizi, Nesne>;

  Deger() : v(nullptr) {}
  Deger(std::nullptr_t) : v(nullptr) {}
  Deger(bool b) : v(b) {}
  Deger(int n) : v(std::int64_t{n}) {}
  Deger(std::int64_t n) : v(n) {}
  Deger(double d) : v(d) {}
  Deger(const char* s) : v(std::string(s)) {}
  Deger(std::string s) : v(std::move(s)) {}
  Deger(Dizi d) : v(std::move(d)) {}
  Deger(Nesne n) : v(std::move(n)) {}

  bool operator==(const Deger&) const = default;

  Tur v;
};

}  // namespace protokol::json
