// The web access diagnosis: name, connection, TLS that accepts any
// certificate, the certificate judged afterwards, one GET, the clock against
// the server's Date; one outcome code. Every finding is data: the command
// always succeeds (the executor refuses it first when the session's ten
// network tests are used up).
#include "komut/ag/web_erisim_tani.h"

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ag/coz_baglan.h"
#include "komut/ag/adres_suzgeci.h"
#include "komut/ag/http_tarihi.h"
#include "komut/ag/sertifika_denetimi.h"
#include "komut/ag/tarayici.h"
#include "komut/ag/web_istek.h"
#include "komut/ag/web_neden.h"
#include "komut/ag/yerel_ip.h"
#include "komut/ayri_is.h"
#include "komut/parametreler.h"
#include "komut/sonuc.h"
#include "protokol/komut_katalogu.h"
#include "temel/baglam_asio.h"

namespace komut {

namespace asio = boost::asio;

namespace {

constexpr auto kBaglantiSuresi = std::chrono::seconds(3);
constexpr auto kElSikismaSuresi = std::chrono::seconds(3);

struct YerelBilgi {
  std::string ip;
  std::string tarayici;
};

struct WebSonucu {
  bool dnsOk = false, tcpOk = false, tlsOk = false;
  SertifikaBulgusu sertifika;
  int httpDurum = 0;
  std::int64_t saatSapmaSn = 0;
};

// The chain the server presented, leaf first, each certificate kept by us.
std::vector<X509Ptr> sunulanZincir(SSL* ssl) {
  std::vector<X509Ptr> zincir;
  STACK_OF(X509)* yigin = SSL_get_peer_cert_chain(ssl);
  if (!yigin) return zincir;
  for (int i = 0; i < sk_X509_num(yigin); ++i) {
    X509* x = sk_X509_value(yigin, i);
    if (x && X509_up_ref(x) == 1) zincir.emplace_back(x);
  }
  return zincir;
}

protokol::Sonuc sonucYap(const protokol::Komut& komut, const WebSonucu& w, std::string_view neden,
                         const YerelBilgi& yerel) {
  auto sonuc = temel(komut);
  sonuc.Ok = true;
  sonuc.Alanlar = {
      {"dns_ok", w.dnsOk},
      {"tcp_ok", w.tcpOk},
      {"tls_ok", w.tlsOk},
      {"sertifika_gecerli", w.sertifika.Gecerli},
      {"http_durum", std::int64_t{w.httpDurum}},
      {"sertifika_gun_kaldi", w.sertifika.GunKaldi},
      {"saat_sapma_sn", w.saatSapmaSn},
      {"yerel_ip", yerel.ip},
      {"tarayici", yerel.tarayici},
      {"neden", std::string(neden)},
  };
  sonuc.Ozet = webOzet(neden, yerel.ip, yerel.tarayici);
  return sonuc;
}

struct Denetim {
  std::vector<X509Ptr> zincir;
  std::string hedef;
  std::chrono::system_clock::time_point an;
};

bool ipMetni(const std::string& hedef) { return ipCoz(hedef).has_value(); }

}  // namespace

// GCC 12 pairs Asio's frame allocation (aligned_new, inlined) with the
// frame's sized operator delete and calls them mismatched at this coroutine's
// end, at -O2 and without the unity build (-Wmismatched-new-delete, GCC bug 109224).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<protokol::Sonuc> webErisimTaniCalistir(temel::BaglamPtr baglam, const protokol::Komut& komut,
                                                       bool icAgIzin) {
  const std::string hedef = metinParametre(komut.Parametreler, "hedef");
  std::int64_t portDegeri = protokol::AgTaniPort(komut.Parametreler);
  const auto port = static_cast<std::uint16_t>(portDegeri >= 1 && portDegeri <= 65535 ? portDegeri : 443);
  std::string yol = metinParametre(komut.Parametreler, "yol");
  if (!yol.starts_with('/')) yol = "/";

  // The UDP socket and the association files: off the io thread (a home on a slow mount).
  auto yerelIs = [] { return YerelBilgi{yerelIP(), varsayilanTarayici()}; };
  auto yerelBilgi = co_await ayriCalistir(baglam, std::move(yerelIs));
  const YerelBilgi yerel = yerelBilgi ? std::move(*yerelBilgi) : YerelBilgi{};
  WebSonucu w;

  auto adresler = co_await ag::Coz(baglam, hedef);
  if (!adresler || adresler->empty()) co_return sonucYap(komut, w, "dns_yok", yerel);
  w.dnsOk = true;
  std::vector<std::string> metinler;
  for (const auto& a : *adresler) metinler.push_back(a.to_string());
  const auto secilen = ipCoz(izinliIP(metinler, icAgIzin));
  if (!secilen) co_return sonucYap(komut, w, "ic_ag", yerel);

  // Structured bindings in coroutines trip GCC 12.
  auto baglanti = temel::ZamanAsimiIle(baglam, kBaglantiSuresi);
  const std::vector<asio::ip::address> hedefAdres{*secilen};
  auto soket = co_await ag::Baglan(baglanti.first, hedefAdres, port);
  baglanti.second();
  if (!soket) co_return sonucYap(komut, w, "baglanti_yok", yerel);
  w.tcpOk = true;

  // Any certificate passes the handshake; it is judged afterwards.
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_verify_mode(asio::ssl::verify_none);
  TlsAkimi akim(std::move(*soket), tls);
  // A name goes in the server name indication; an address may not.
  if (!ipMetni(hedef)) SSL_set_tlsext_host_name(akim.native_handle(), hedef.c_str());
  auto elSikisma = temel::ZamanAsimiIle(baglam, kElSikismaSuresi);
  struct Birak {
    temel::IptalFn f;
    ~Birak() { f(); }
  } birak{elSikisma.second};
  auto el = co_await temel::Sinirla(
      elSikisma.first, akim.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable)));
  if (!el || std::get<0>(*el)) co_return sonucYap(komut, w, "tls_yok", yerel);
  w.tlsOk = true;

  auto denetim = std::make_shared<Denetim>(sunulanZincir(akim.native_handle()), hedef, std::chrono::system_clock::now());
  const auto an = denetim->an;
  // Roots may be read from files: off the io thread. The job is a named
  // object holding one pointer: GCC 12 mishandles lambda temporaries with
  // captured strings in a co_await expression.
  auto is = [denetim] { return sertifikaDenetle(denetim->zincir, denetim->hedef, denetim->an); };
  auto bulgu = co_await ayriCalistir(baglam, std::move(is));
  if (bulgu) {
    w.sertifika = *bulgu;
  } else {
    w.sertifika.YaprakVar = !denetim->zincir.empty();
  }

  auto sunucuZamani = co_await webIstek(baglam, elSikisma.first, akim, hedef, yol, w.httpDurum);
  if (sunucuZamani) {
    w.saatSapmaSn = saatSapmasiSn(an, *sunucuZamani);
  }
  const WebBulgulari b{
      .HttpDurum = w.httpDurum,
      .YaprakVar = w.sertifika.YaprakVar,
      .Gecerli = w.sertifika.Gecerli,
      .SuresiDolmus = w.sertifika.SuresiDolmus,
      .AdEslesir = w.sertifika.AdEslesir,
      .SaatSapmaSn = w.saatSapmaSn,
  };
  co_return sonucYap(komut, w, nedenBul(b), yerel);
}

#pragma GCC diagnostic pop

}  // namespace komut
