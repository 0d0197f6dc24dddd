// Who may use the operator console: whoever holds the random key printed
// when the relay starts. The key comes once in the address (?anahtar=…), is
// then kept in a cookie that only this origin's pages send, and is compared
// in constant time. The live channel also demands a request from our own
// origin, so another site's page cannot open it with the browser's cookie.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gelistirme_relay/ws_sunucu.h"
#include "temel/hata.h"

namespace gelistirme {

inline constexpr std::string_view kKonsolCerezi = "konsol_anahtari";
inline constexpr std::string_view kKonsolParametresi = "anahtar";

enum class Yetki {
  Var,     // the right key
  Yok,     // no key at all: 401
  Yanlis,  // a key, but not ours (or a foreign origin): 403
};

// Where the request carried its key.
enum class AnahtarYeri { Yok, Adres, Cerez };

class KonsolErisim {
 public:
  // A fresh key of 32 random bytes, written as 64 hex digits.
  static temel::Belki<KonsolErisim> Yeni();
  explicit KonsolErisim(std::string anahtar) : anahtar_(std::move(anahtar)) {}

  const std::string& Anahtar() const { return anahtar_; }
  // The key of the request's address, else of its cookie.
  Yetki Denetle(const HttpIstegi& istek, AnahtarYeri* yer = nullptr) const;
  // As Denetle, and a browser's request must come from a page of our own origin.
  Yetki CanliDenetle(const HttpIstegi& istek) const;

 private:
  bool esit(std::string_view aday) const;
  std::string anahtar_;
};

// The value of query parameter `ad` in a request target, if present.
std::optional<std::string> SorguDegeri(std::string_view hedef, std::string_view ad);
// The value of cookie `ad` in the request's Cookie headers, if present.
std::optional<std::string> CerezDegeri(const HttpIstegi& istek, std::string_view ad);
// The path of a request target, without its query.
std::string_view HedefYolu(std::string_view hedef);

}  // namespace gelistirme
