// The private network the reachability and web tests run in: names in the
// hosts file, the addresses of the ifb device, and small accessors.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "ortak/ad_alani.h"
#include "protokol/json.h"

namespace komuttest {

inline testyardim::AdAlaniAyari AgAyari() {
  testyardim::AdAlaniAyari a;
  a.Hosts =
      "127.0.0.1 localhost\n"
      "::1 localhost\n"
      "198.51.100.1 site.test a.joker.test joker.test\n"
      "2001:db8::1 alti.test\n"
      "10.20.30.1 karisik.test\n"
      "198.51.100.1 karisik.test\n"
      "10.20.30.1 ozel.test\n"
      "198.51.100.77 sessiz.test\n"
      "198.51.100.2 kendi.test\n"
      "2001:db8::2 kendi6.test\n"
      "10.20.30.2 kendi-ozel.test\n";
  return a;
}

// Gives the servers' namespace one more IPv6 address, routed from the
// machine through the veth pair.
inline bool KarsiyaIPv6Ekle(const std::string& adres) {
  const bool karsi = testyardim::KarsiAlanda(
      [&] { return std::system(("ip -6 addr add " + adres + "/128 dev veth1 nodad").c_str()) == 0; });
  return karsi && std::system(("ip -6 route add " + adres + "/128 via fe80::b dev veth0 src " +
                               testyardim::kAdAlaniKendiIPv6).c_str()) == 0;
}

// A resolver that waits: the only name server sits behind the dropping device.
inline testyardim::AdAlaniAyari YavasCozucuAyari() {
  auto a = AgAyari();
  a.ResolvConf = "nameserver 198.51.100.53\noptions timeout:20 attempts:1\n";
  return a;
}

inline bool Bayrak(const protokol::json::Nesne& a, const std::string& ad) { return std::get<bool>(a.at(ad).v); }
inline std::int64_t Tam(const protokol::json::Nesne& a, const std::string& ad) {
  return std::get<std::int64_t>(a.at(ad).v);
}
inline std::string Metin(const protokol::json::Nesne& a, const std::string& ad) {
  return std::get<std::string>(a.at(ad).v);
}

}  // namespace komuttest
