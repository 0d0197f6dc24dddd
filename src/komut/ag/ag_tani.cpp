// The reachability test of one host and port: name lookup, the address
// filter, one TCP connection with a 3 s time-out.
#include "komut/ag/ag_tani.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ag/coz_baglan.h"
#include "komut/ag/adres_suzgeci.h"
#include "komut/parametreler.h"
#include "komut/sonuc.h"
#include "protokol/komut_katalogu.h"

namespace komut {

namespace {

constexpr auto kBaglantiSuresi = std::chrono::seconds(3);

}  // namespace

// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into this
// coroutine and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<protokol::Sonuc> agTaniCalistir(temel::BaglamPtr baglam, const protokol::Komut& komut,
                                                       bool icAgIzin) {
  const std::string hedef = metinParametre(komut.Parametreler, "hedef");
  const auto port = static_cast<std::uint16_t>(protokol::AgTaniPort(komut.Parametreler));

  auto sonuc = temel(komut);
  sonuc.Ok = true;
  sonuc.Alanlar = {{"dns_ok", false}, {"tcp_ok", false}, {"sure_ms", std::int64_t{0}}};

  auto adresler = co_await ag::Coz(baglam, hedef);
  if (!adresler || adresler->empty()) {
    sonuc.Ozet = "DNS çözümü başarısız";
    co_return sonuc;
  }
  sonuc.Alanlar["dns_ok"] = true;
  std::vector<std::string> metinler;
  for (const auto& a : *adresler) metinler.push_back(a.to_string());
  const auto secilen = ipCoz(izinliIP(metinler, icAgIzin));
  if (!secilen) co_return hata(temel(komut), "hedef_yasak");

  const auto baslangic = std::chrono::steady_clock::now();
  // Structured bindings in coroutines trip GCC 12.
  auto sinirli = temel::ZamanAsimiIle(baglam, kBaglantiSuresi);
  const std::vector<boost::asio::ip::address> hedefAdres{*secilen};
  auto soket = co_await ag::Baglan(sinirli.first, hedefAdres, port);
  sinirli.second();
  const auto gecen =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - baslangic).count();
  sonuc.Alanlar["sure_ms"] = std::int64_t{gecen};
  if (!soket) {
    sonuc.Ozet = fmt::format("DNS çözüldü, {} portu kapalı ya da erişilemiyor", port);
    co_return sonuc;
  }
  boost::system::error_code yoksay;
  soket->close(yoksay);
  sonuc.Alanlar["tcp_ok"] = true;
  sonuc.Ozet = fmt::format("DNS çözüldü, {} portu açık ({} ms)", port, gecen);
  co_return sonuc;
}
#pragma GCC diagnostic pop

}  // namespace komut
