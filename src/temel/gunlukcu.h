// The process logger: one key=value line per record on standard error,
// "time=… level=INFO msg=… key=value …". Records below INFO do not exist here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "temel/hata.h"

namespace temel {

enum class Seviye { Bilgi, Uyari, Hata };

// One attribute of a record; the value keeps its kind so the line shows it right.
class Alan {
 public:
  Alan(std::string_view anahtar, std::string_view deger) : anahtar_(anahtar), deger_(std::string(deger)) {}
  Alan(std::string_view anahtar, const char* deger) : Alan(anahtar, std::string_view(deger)) {}
  Alan(std::string_view anahtar, const std::string& deger) : Alan(anahtar, std::string_view(deger)) {}
  Alan(std::string_view anahtar, std::int64_t deger) : anahtar_(anahtar), deger_(deger) {}
  Alan(std::string_view anahtar, int deger) : anahtar_(anahtar), deger_(std::int64_t{deger}) {}
  Alan(std::string_view anahtar, bool deger) : anahtar_(anahtar), deger_(deger) {}
  Alan(std::string_view anahtar, const Hata& deger) : anahtar_(anahtar), deger_(deger.Metin()) {}
  Alan(std::string_view anahtar, std::vector<std::string> deger) : anahtar_(anahtar), deger_(std::move(deger)) {}

  const std::string& Anahtar() const { return anahtar_; }
  // The value as written in the line (quoted when it must be).
  std::string Yazi() const;

 private:
  std::string anahtar_;
  std::variant<std::string, std::int64_t, bool, std::vector<std::string>> deger_;
};

class Gunlukcu {
 public:
  using Yazici = std::function<void(std::string_view satir)>;

  // Writes to standard error.
  Gunlukcu();
  // Writes each whole line (with its line feed) to `yazici`; used by tests.
  explicit Gunlukcu(Yazici yazici);
  Gunlukcu(const Gunlukcu&) = delete;
  Gunlukcu& operator=(const Gunlukcu&) = delete;

  void Bilgi(std::string_view mesaj, std::initializer_list<Alan> alanlar = {}) const;
  void Uyari(std::string_view mesaj, std::initializer_list<Alan> alanlar = {}) const;
  void Hatali(std::string_view mesaj, std::initializer_list<Alan> alanlar = {}) const;
  void Yaz(Seviye seviye, std::string_view mesaj, std::initializer_list<Alan> alanlar) const;

  // One record's line, ending in a line feed, at the given moment in local time.
  static std::string Satir(std::chrono::system_clock::time_point an, Seviye seviye,
                           std::string_view mesaj, std::initializer_list<Alan> alanlar);

 private:
  Yazici yazici_;
  mutable std::mutex kilit_;  // one line at a time, whole
};

// RFC 3339 local time with milliseconds and zone offset ("Z" at UTC).
std::string Rfc3339Milisaniye(std::chrono::system_clock::time_point an);

}  // namespace temel
