#include "komut/ag/adres_suzgeci.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <boost/container/static_vector.hpp>
#include <fmt/format.h>

#include "komut/ag/rota_sorgusu.h"

namespace komut {

namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool icinde(const address_v4& a, std::uint32_t ag, int onek) {
  const std::uint32_t maske = onek == 0 ? 0 : ~std::uint32_t{0} << (32 - onek);
  return (a.to_uint() & maske) == ag;
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

// Loopback, link-local unicast, link-local multicast, multicast, and
// 0.0.0.0/8 ("this network": Linux connects 0.0.0.0 to the machine itself).
bool hicGecmez(const address_v4& a) {
  return icinde(a, v4(127, 0, 0, 0), 8) || icinde(a, v4(169, 254, 0, 0), 16) || icinde(a, v4(224, 0, 0, 0), 24) ||
         icinde(a, v4(224, 0, 0, 0), 4) || icinde(a, v4(0, 0, 0, 0), 8);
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

// Unique local fc00::/7 and the deprecated site-local fec0::/10.
bool ozel(const address_v6& a) {
  const auto b = a.to_bytes();
  return (b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0);
}

using Baytlar = address_v6::bytes_type;

bool sifir(const Baytlar& b, int bas, int son) {
  return std::all_of(b.begin() + bas, b.begin() + son, [](unsigned char c) { return c == 0; });
}

address_v4 dortBayt(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  return address_v4(address_v4::bytes_type{a, b, c, d});
}

// The IPv4 addresses an IPv6 address hands to a translator or tunnel:
// 64:ff9b::/96 and 64:ff9b:1::/48 (RFC 6052, RFC 8215), ::ffff:0:0:0/96
// (SIIT), ::/96 (IPv4-compatible), 2002::/16 (6to4), the server and the
// client of a Teredo address, 2001::/32 (a Teredo client sends to the
// client's address, stored inverted in the last 32 bits), and the IPv4
// address in an ISATAP interface identifier (…:0:5efe:a.b.c.d, or 200:5efe
// with the universal bit) under any prefix. (::ffff:0:0/96 is turned into
// IPv4 by ipCoz before this is asked.)
//
// Inside the local-use prefix the network picks a /48, /56, /64 or /96, and
// we cannot know which: every reading whose reserved bits are zero, as RFC
// 6052 demands, counts. A reading that gives 0.0.0.0/8 is left out when
// another remains, since translators do not send there and the zero
// padding of the longer forms always reads so.
boost::container::static_vector<address_v4, 5> gomuluIPv4(const address_v6& a) {
  const Baytlar b = a.to_bytes();
  boost::container::static_vector<address_v4, 5> sonuc;
  const auto son32 = [&] { return dortBayt(b[12], b[13], b[14], b[15]); };
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && b[4] == 0x00 && b[5] == 0x01) {
    if (b[8] == 0 && sifir(b, 11, 16)) sonuc.push_back(dortBayt(b[6], b[7], b[9], b[10]));   // /48
    if (b[8] == 0 && sifir(b, 12, 16)) sonuc.push_back(dortBayt(b[7], b[9], b[10], b[11]));  // /56
    if (b[8] == 0 && sifir(b, 13, 16)) sonuc.push_back(dortBayt(b[9], b[10], b[11], b[12]));  // /64
    sonuc.push_back(son32());                                                               // /96
    const auto buAg = [](const address_v4& v) { return (v.to_uint() >> 24) == 0; };
    if (!std::all_of(sonuc.begin(), sonuc.end(), buAg)) {
      sonuc.erase(std::remove_if(sonuc.begin(), sonuc.end(), buAg), sonuc.end());
    }
  } else if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && sifir(b, 4, 12)) {
    sonuc.push_back(son32());
  } else if (sifir(b, 0, 8) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0) {
    sonuc.push_back(son32());
  } else if (sifir(b, 0, 12)) {
    sonuc.push_back(son32());
  } else if (b[0] == 0x20 && b[1] == 0x02) {
    sonuc.push_back(dortBayt(b[2], b[3], b[4], b[5]));
  } else if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) {
    sonuc.push_back(dortBayt(b[4], b[5], b[6], b[7]));
    const auto ters = [](unsigned char c) { return static_cast<unsigned char>(~c); };
    sonuc.push_back(dortBayt(ters(b[12]), ters(b[13]), ters(b[14]), ters(b[15])));
  }
  if ((b[8] & 0xfd) == 0 && b[9] == 0 && b[10] == 0x5e && b[11] == 0xfe) sonuc.push_back(son32());
  return sonuc;
}

bool kendisi(const boost::asio::ip::address& a, std::span<const boost::asio::ip::address> kendi) {
  return std::find(kendi.begin(), kendi.end(), a) != kendi.end();
}

bool gecer(const address_v4& a, bool icAgIzin, std::span<const boost::asio::ip::address> kendi) {
  return !hicGecmez(a) && (icAgIzin || !ozel(a)) && !kendisi(boost::asio::ip::address(a), kendi);
}

bool gecer(const address_v6& a, bool icAgIzin, std::span<const boost::asio::ip::address> kendi) {
  if (hicGecmez(a) || (!icAgIzin && ozel(a)) || kendisi(boost::asio::ip::address(a), kendi)) return false;
  const auto gomulu = gomuluIPv4(a);
  return std::all_of(gomulu.begin(), gomulu.end(), [&](const address_v4& g) { return gecer(g, icAgIzin, kendi); });
}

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

temel::Belki<std::vector<boost::asio::ip::address>> kendiAdresleri() {
  ifaddrs* liste = nullptr;
  if (::getifaddrs(&liste) != 0) return std::unexpected(temel::Hata("getifaddrs: " + std::system_category().message(errno)));
  std::vector<boost::asio::ip::address> adresler;
  for (const ifaddrs* a = liste; a; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      sockaddr_in s;
      std::memcpy(&s, a->ifa_addr, sizeof s);
      address_v4::bytes_type b;
      std::memcpy(b.data(), &s.sin_addr, b.size());
      adresler.emplace_back(address_v4(b));
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      sockaddr_in6 s;
      std::memcpy(&s, a->ifa_addr, sizeof s);
      Baytlar b;
      std::memcpy(b.data(), &s.sin6_addr, b.size());
      const address_v6 v6(b);
      // Mapped forms are compared as the IPv4 address, as ipCoz gives them.
      if (v6.is_v4_mapped()) {
        adresler.emplace_back(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
      } else {
        adresler.emplace_back(v6);
      }
    }
  }
  ::freeifaddrs(liste);
  return adresler;
}

std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin,
                     std::span<const boost::asio::ip::address> kendi) {
  for (const auto& metin : adresler) {
    const auto adres = ipCoz(metin);
    if (!adres) continue;
    const bool iyi = adres->is_v4() ? gecer(adres->to_v4(), icAgIzin, kendi) : gecer(adres->to_v6(), icAgIzin, kendi);
    if (iyi) return kanonikMetin(*adres);
  }
  return {};
}

std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin) {
  // Read at each command: addresses come and go (a new network, a VPN).
  const auto kendi = kendiAdresleri();
  if (!kendi) return {};
  for (const auto& metin : adresler) {
    std::string secilen = izinliIP({metin}, icAgIzin, *kendi);
    const auto adres = ipCoz(secilen);
    if (!adres || !disariYonlenir(*adres)) continue;
    bool gomuluYonlenir = true;
    if (adres->is_v6()) {
      for (const auto& g : gomuluIPv4(adres->to_v6())) gomuluYonlenir = gomuluYonlenir && disariYonlenir(g);
    }
    if (gomuluYonlenir) return secilen;
  }
  return {};
}

}  // namespace komut
