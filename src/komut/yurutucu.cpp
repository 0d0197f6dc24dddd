#include "komut/yurutucu.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "komut/ag/ag_tani.h"
#include "komut/ag/web_erisim_tani.h"
#include "komut/ekran/ekran.h"
#include "komut/sistem/sistem_bilgisi.h"
#include "protokol/komut_katalogu.h"

namespace komut {

namespace {

using Tekli = protokol::Sonuc (Yurutucu::*)(const protokol::Komut&);

struct DesteklenmeyenKomut {
  std::string_view ad;
  Tekli islem;
};

// The catalog's commands this platform answers "desteklenmiyor".
constexpr DesteklenmeyenKomut kDesteklenmeyenler[] = {
    {"outlook_adres_defteri", &Yurutucu::outlook},
    {"program_kur", &Yurutucu::programKur},
    {"ag_surucu_esle", &Yurutucu::agSurucuEsle},
    {"kurulu_programlar", &Yurutucu::kuruluProgramlar},
    {"yazici_listesi", &Yurutucu::yaziciListesi},
    {"disk_durumu", &Yurutucu::diskDurumu},
    {"bekleyen_yeniden_baslatma", &Yurutucu::bekleyenYenidenBaslatma},
    {"kaynak_kullanimi", &Yurutucu::kaynakKullanimi},
    {"olay_gunlugu_ozeti", &Yurutucu::olayGunluguOzeti},
    {"posta_istemci_tani", &Yurutucu::postaIstemciTani},
    {"proxy_hosts_tani", &Yurutucu::proxyHostsTani},
    {"vpn_durumu", &Yurutucu::vpnDurumu},
};

constexpr int kAgTaniKotasi = 10;

}  // namespace

YurutucuPtr YeniYurutucu(bool icAgIzin) { return std::make_shared<Yurutucu>(icAgIzin); }

void Yurutucu::EkranHazirla(temel::BaglamPtr baglam) {
  hazirlik = AtisHazirligi::Baslat(std::move(baglam), sicakBellek);
}

bool Yurutucu::agTaniKotasiAl() {
  std::lock_guard k(kilit);
  if (agTaniSayac >= kAgTaniKotasi) return false;
  ++agTaniSayac;
  return true;
}

boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurutucu::Yurut(temel::BaglamPtr baglam, protokol::Komut komut) {
  // The session may drop its executor while a command still runs, even
  // before the command's coroutine first runs: the reference is taken now.
  return yurut(weak_from_this().lock(), std::move(baglam), std::move(komut));
}

// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into these
// coroutines and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// `tut` is never read: being a parameter, it lives in the coroutine's frame.
boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurutucu::yurut([[maybe_unused]] std::shared_ptr<Yurutucu> tut,
                                                                     temel::BaglamPtr baglam, protokol::Komut komut) {
  const auto gecerli = protokol::KomutParametreDogrula(komut.Komut, komut.Parametreler);
  if (!gecerli) {
    std::vector<protokol::Sonuc> ret;
    ret.push_back(hata(temel(komut), "gecersiz_parametre"));
    co_return ret;
  }

  const std::string_view ad = komut.Komut;
  std::vector<protokol::Sonuc> sonuclar;
  if (ad == "ekran_goruntusu") {
    sonuclar = co_await ekranGoruntusu(std::move(baglam), komut);
  } else if (ad == "sistem_bilgisi") {
    auto s = co_await sistemBilgisi(std::move(baglam), komut);
    sonuclar.push_back(std::move(s));
  } else if (ad == "ag_tani") {
    auto s = co_await agTani(std::move(baglam), komut);
    sonuclar.push_back(std::move(s));
  } else if (ad == "web_erisim_tani") {
    auto s = co_await webErisimTani(std::move(baglam), komut);
    sonuclar.push_back(std::move(s));
  } else {
    const auto* d = std::find_if(std::begin(kDesteklenmeyenler), std::end(kDesteklenmeyenler),
                                 [&](const DesteklenmeyenKomut& k) { return k.ad == ad; });
    sonuclar.push_back(d != std::end(kDesteklenmeyenler) ? (this->*d->islem)(komut)
                                                          : hata(temel(komut), "desteklenmiyor"));
  }
  // A screenshot answers at least once; this holds the promise for any command.
  if (sonuclar.empty()) sonuclar.push_back(hata(temel(komut), "desteklenmiyor"));
  co_return sonuclar;
}

boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurutucu::ekranGoruntusu(temel::BaglamPtr baglam,
                                                                              const protokol::Komut& komut) {
  return ekranGoruntusuCalistir(std::move(baglam), komut, sicakBellek, hazirlik);
}

boost::asio::awaitable<protokol::Sonuc> Yurutucu::sistemBilgisi(temel::BaglamPtr baglam, const protokol::Komut& komut) {
  SistemKaynaklari kaynaklar;
  {
    std::lock_guard k(kilit);
    kaynaklar = sistemKaynaklari;
  }
  return sistemBilgisiCalistir(std::move(baglam), komut, std::move(kaynaklar));
}

void Yurutucu::SistemKaynaklariKoy(SistemKaynaklari kaynaklar) {
  std::lock_guard k(kilit);
  sistemKaynaklari = std::move(kaynaklar);
}

boost::asio::awaitable<protokol::Sonuc> Yurutucu::agTani(temel::BaglamPtr baglam,
                                                        const protokol::Komut& komut) {
  if (!agTaniKotasiAl()) co_return hata(temel(komut), "ag_tani_kotasi_doldu");
  co_return co_await agTaniCalistir(std::move(baglam), komut, IcAgIzin);
}

boost::asio::awaitable<protokol::Sonuc> Yurutucu::webErisimTani(temel::BaglamPtr baglam,
                                                               const protokol::Komut& komut) {
  // Without a quota of its own, its outcomes (tls_yok, baglanti_yok) scan ports.
  if (!agTaniKotasiAl()) co_return hata(temel(komut), "ag_tani_kotasi_doldu");
  co_return co_await webErisimTaniCalistir(std::move(baglam), komut, IcAgIzin);
}
#pragma GCC diagnostic pop

}  // namespace komut
