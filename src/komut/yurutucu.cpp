#include "komut/yurutucu.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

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

}  // namespace

YurutucuPtr YeniYurutucu(bool icAgIzin) { return std::make_shared<Yurutucu>(icAgIzin); }

protokol::Sonuc temel(const protokol::Komut& komut) {
  protokol::Sonuc sonuc;
  sonuc.OturumID = komut.OturumID;
  sonuc.KomutID = komut.KomutID;
  return sonuc;
}

protokol::Sonuc hata(protokol::Sonuc sonuc, std::string kod) {
  sonuc.Ok = false;
  sonuc.Hata = std::move(kod);
  sonuc.Alanlar.clear();
  sonuc.Ozet.clear();
  return sonuc;
}

boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurutucu::Yurut(temel::BaglamPtr baglam, protokol::Komut komut) {
  // The session may drop its executor while a command still runs, even
  // before the command's coroutine first runs: the reference is taken now.
  return yurut(weak_from_this().lock(), std::move(baglam), std::move(komut));
}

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
    auto s = co_await sistemBilgisi(komut);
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

}  // namespace komut
