#include "komut/adres_suzgeci.h"

#include <optional>

#include <fmt/format.h>

#include "komut/yurutucu.h"

namespace komut {

namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool icinde(const address_v4& a, std::uint32_t ag, int onek) {
  const std::uint32_t maske = onek == 0 ? 0 : ~std::uint32_t{0} << (32 - onek);
  return (a.to_uint() & maske) == ag;
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

// Loopback, link-local unicast, link-local multicast, multicast, unspecified.
bool hicGecmez(const address_v4& a) {
  return icinde(a, v4(127, 0, 0, 0), 8) || icinde(a, v4(169, 254, 0, 0), 16) || icinde(a, v4(224, 0, 0, 0), 24) ||
         icinde(a, v4(224, 0, 0, 0), 4) || a.to_uint() == 0;
}

bool ozel(const address_v4& a) {
  return icinde(a, v4(10, 0, 0, 0), 8) || icinde(a, v4(172, 16, 0, 0), 12) || icinde(a, v4(192, 168, 0, 0), 16);
}

bool hicGecmez(const address_v6& a) {
  const auto b = a.to_bytes();
  const bool yerelBaglanti = b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
  const bool yerelCokluYayin = b[0] == 0xff && (b[1] & 0x0f) == 0x02;
  return a.is_loopback() || yerelBaglanti || yerelCokluYayin || b[0] == 0xff || a.is_unspecified();
}

bool ozel(const address_v6& a) { return (a.to_bytes()[0] & 0xfe) == 0xfc; }

// The shortest form: lower-case hex groups without leading zeros, the
// longest run of two or more zero groups (the first of equals) as "::".
// inet_ntop writes IPv4-compatible addresses in dotted form, which this
// form does not use.
std::string rfc5952(const address_v6& a) {
  const auto b = a.to_bytes();
  unsigned gruplar[8];
  for (int i = 0; i < 8; ++i) gruplar[i] = b[2 * i] << 8 | b[2 * i + 1];
  int enIyiBas = -1, enIyiUzun = 1;
  for (int i = 0; i < 8;) {
    if (gruplar[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && gruplar[j] == 0) ++j;
    if (j - i > enIyiUzun) enIyiBas = i, enIyiUzun = j - i;
    i = j;
  }
  std::string metin;
  for (int i = 0; i < 8; ++i) {
    if (i == enIyiBas) {
      metin += "::";
      i += enIyiUzun - 1;
      continue;
    }
    if (!metin.empty() && metin.back() != ':') metin += ':';
    metin += fmt::format("{:x}", gruplar[i]);
  }
  return metin;
}

}  // namespace

std::optional<boost::asio::ip::address> ipCoz(std::string_view metin) {
  if (metin.find('%') != std::string_view::npos) return std::nullopt;
  boost::system::error_code ec;
  auto adres = boost::asio::ip::make_address(std::string(metin), ec);
  if (ec) return std::nullopt;
  if (adres.is_v6() && adres.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, adres.to_v6());
  }
  return adres;
}

std::string kanonikMetin(const boost::asio::ip::address& adres) {
  if (adres.is_v6() && adres.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, adres.to_v6()).to_string();
  }
  if (adres.is_v6()) return rfc5952(adres.to_v6());
  return adres.to_string();
}

std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin) {
  for (const auto& metin : adresler) {
    const auto adres = ipCoz(metin);
    if (!adres) continue;
    if (adres->is_v4()) {
      if (hicGecmez(adres->to_v4()) || (!icAgIzin && ozel(adres->to_v4()))) continue;
    } else {
      if (hicGecmez(adres->to_v6()) || (!icAgIzin && ozel(adres->to_v6()))) continue;
    }
    return kanonikMetin(*adres);
  }
  return {};
}

}  // namespace komut
