// The private network the reachability and web tests run in: names in the
// hosts file, the addresses of the ifb device, and small accessors.
#pragma once

#include <cstdint>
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
      "198.51.100.77 sessiz.test\n";
  return a;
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
