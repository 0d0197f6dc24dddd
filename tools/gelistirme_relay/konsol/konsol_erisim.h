// Who may use the operator console: whoever holds the random key printed
// when the relay starts. The key comes once in the address (?anahtar=…), is
// then kept in a cookie that only this origin's pages send, and is compared
// in constant time. The live channel also demands a request from our own
// origin, so another site's page cannot open it with the browser's cookie.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gelistirme_relay/relay/ws_sunucu.h"
#include "temel/hata.h"

namespace gelistirme {

// The cookie's name begins with this and ends with a random part of each
// relay's own: browsers send cookies to every port of a host, so relays on
// one machine must not read, nor overwrite, each other's.
inline constexpr std::string_view kKonsolCereziOneki = "__Host-konsol-";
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
  // A fresh key of 32 random bytes, written as 64 hex digits, and a fresh cookie name.
  static temel::Belki<KonsolErisim> Yeni();
  KonsolErisim(std::string anahtar, std::string cerezAdi) : anahtar_(std::move(anahtar)), cerezAdi_(std::move(cerezAdi)) {}

  const std::string& Anahtar() const { return anahtar_; }
  const std::string& CerezAdi() const { return cerezAdi_; }
  // The key of the request's address, else of its cookie.
  Yetki Denetle(const HttpIstegi& istek, AnahtarYeri* yer = nullptr) const;
  // As Denetle, and a browser's request must come from a page of our own origin.
  Yetki CanliDenetle(const HttpIstegi& istek) const;

 private:
  bool esit(std::string_view aday) const;
  std::string anahtar_;
  std::string cerezAdi_;
};

// The value of query parameter `ad` in a request target, if present.
std::optional<std::string> SorguDegeri(std::string_view hedef, std::string_view ad);
// The value of cookie `ad` in the request's Cookie headers, if present.
std::optional<std::string> CerezDegeri(const HttpIstegi& istek, std::string_view ad);
// The path of a request target, without its query.
std::string_view HedefYolu(std::string_view hedef);

}  // namespace gelistirme
