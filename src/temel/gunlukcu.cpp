#include "temel/gunlukcu.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "temel/tirnak.h"

namespace temel {

std::string Alan::Yazi() const {
  struct Ziyaretci {
    std::string operator()(const std::string& s) const { return GunlukDegeri(s); }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::vector<std::string>& v) const {
      std::string s = "[";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) s.push_back(' ');
        s += v[i];
      }
      s.push_back(']');
      return GunlukDegeri(s);
    }
  };
  return std::visit(Ziyaretci{}, deger_);
}

std::string Rfc3339Milisaniye(std::chrono::system_clock::time_point an) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(an.time_since_epoch()).count();
  auto saniye = static_cast<std::time_t>(ms / 1000);
  auto milis = ms % 1000;
  if (milis < 0) milis += 1000, saniye -= 1;
  std::tm yerel{};
  localtime_r(&saniye, &yerel);
  std::string s = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", yerel.tm_year + 1900,
                              yerel.tm_mon + 1, yerel.tm_mday, yerel.tm_hour, yerel.tm_min,
                              yerel.tm_sec, milis);
  const long fark = yerel.tm_gmtoff;
  if (fark == 0) {
    s += 'Z';
  } else {
    const long mutlak = fark < 0 ? -fark : fark;
    s += fmt::format("{}{:02}:{:02}", fark < 0 ? '-' : '+', mutlak / 3600, (mutlak % 3600) / 60);
  }
  return s;
}

std::string Gunlukcu::Satir(std::chrono::system_clock::time_point an, Seviye seviye,
                            std::string_view mesaj, std::initializer_list<Alan> alanlar) {
  std::string s = "time=";
  s += Rfc3339Milisaniye(an);
  s += " level=";
  s += seviye == Seviye::Bilgi ? "INFO" : seviye == Seviye::Uyari ? "WARN" : "ERROR";
  s += " msg=";
  s += GunlukDegeri(mesaj);
  for (const Alan& a : alanlar) {
    s.push_back(' ');
    s += GunlukDegeri(a.Anahtar());
    s.push_back('=');
    s += a.Yazi();
  }
  s.push_back('\n');
  return s;
}

namespace {
void StandartHatayaYaz(std::string_view satir) {
  while (!satir.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, satir.data(), satir.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a failing log
    satir.remove_prefix(static_cast<std::size_t>(n));
  }
}
}  // namespace

Gunlukcu::Gunlukcu() : yazici_(StandartHatayaYaz) {}
Gunlukcu::Gunlukcu(Yazici yazici) : yazici_(std::move(yazici)) {}

void Gunlukcu::Yaz(Seviye seviye, std::string_view mesaj, std::initializer_list<Alan> alanlar) const {
  const std::string satir = Satir(std::chrono::system_clock::now(), seviye, mesaj, alanlar);
  std::lock_guard kilit(kilit_);
  yazici_(satir);
}

void Gunlukcu::Bilgi(std::string_view mesaj, std::initializer_list<Alan> alanlar) const {
  Yaz(Seviye::Bilgi, mesaj, alanlar);
}
void Gunlukcu::Uyari(std::string_view mesaj, std::initializer_list<Alan> alanlar) const {
  Yaz(Seviye::Uyari, mesaj, alanlar);
}
void Gunlukcu::Hatali(std::string_view mesaj, std::initializer_list<Alan> alanlar) const {
  Yaz(Seviye::Hata, mesaj, alanlar);
}

}  // namespace temel
