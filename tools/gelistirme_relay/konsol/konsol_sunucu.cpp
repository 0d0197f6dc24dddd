#include "gelistirme_relay/konsol/konsol_sunucu.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>

#include "gelistirme_relay/konsol/konsol_dosyalari.h"
#include "gelistirme_relay/konsol/konsol_katalog.h"
#include "gelistirme_relay/konsol/konsol_oturumlari.h"
#include "protokol/json.h"
#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "protokol/komut_katalogu.h"

namespace gelistirme {

namespace asio = boost::asio;
namespace json = protokol::json;

namespace {

constexpr std::string_view kKok = "/konsol";
constexpr std::string_view kCanliYolu = "/konsol/canli";
constexpr std::int64_t kVarsayilanZamanAsimi = 60;
// A page sends small requests only.
constexpr std::size_t kSayfaOkumaSiniri = 64 * 1024;
// What may wait to be written to one page: a screenshot or two.
constexpr std::size_t kSayfaKuyrugu = 32u << 20;

// The page may load its own files and talk to its own origin, nothing else.
constexpr std::string_view kIcerikPolitikasi =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

HttpCevabi cevap(unsigned durum, std::string_view tur, std::string govde) {
  HttpCevabi c;
  c.Durum = durum;
  c.Basliklar = {{"Content-Type", std::string(tur)},
                 {"Cache-Control", "no-store"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Referrer-Policy", "no-referrer"},
                 {"Content-Security-Policy", std::string(kIcerikPolitikasi)}};
  c.Govde = std::move(govde);
  return c;
}

// Refusals say nothing about what is behind them.
HttpCevabi ret(Yetki y) {
  if (y == Yetki::Yok) {
    auto c = cevap(401, "text/plain; charset=utf-8", "yetkisiz\n");
    c.Basliklar.emplace_back("WWW-Authenticate", "Bearer realm=\"konsol\"");
    return c;
  }
  return cevap(403, "text/plain; charset=utf-8", "erişim reddedildi\n");
}

const GomuluDosya* dosyaBul(std::string_view ad) {
  for (const auto& d : KonsolDosyalari())
    if (d.Ad == ad) return &d;
  return nullptr;
}

std::string yaz(const json::Nesne& n) {
  auto metin = json::Yaz(json::Deger(n));
  return metin ? std::move(*metin) : std::string("{\"olay\":\"hata\",\"metin\":\"ileti yazılamadı\"}");
}

json::Deger ajanDegeri(const BagliAjan& a, std::string oturum) {
  json::Dizi yetenekler;
  for (const auto& y : a.Yetenekler) yetenekler.emplace_back(y);
  return json::Nesne{{"baglanti", static_cast<std::int64_t>(a.Baglanti)},
                     {"kod", a.Kod},
                     {"takma_ad", a.TakmaAd},
                     {"ad", a.Ad},
                     {"surum", a.Surum},
                     {"platform", a.Platform},
                     {"parmak_izi", a.ParmakIzi},
                     {"yetenekler", std::move(yetenekler)},
                     {"ui", a.UI},
                     {"oturum", std::move(oturum)}};
}

const json::Deger* alan(const json::Nesne& n, std::string_view ad) {
  auto it = n.find(ad);
  return it == n.end() ? nullptr : &it->second;
}

std::optional<std::string> metinAlani(const json::Nesne& n, std::string_view ad) {
  const auto* d = alan(n, ad);
  if (!d) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&d->v)) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> sayiAlani(const json::Nesne& n, std::string_view ad) {
  const auto* d = alan(n, ad);
  if (!d) return std::nullopt;
  if (const auto* x = std::get_if<double>(&d->v)) {
    auto [deger, tam] = protokol::tamSayi(d);
    (void)x;
    if (tam) return deger;
  }
  return std::nullopt;
}

}  // namespace

struct KonsolSunucu::Ic : std::enable_shared_from_this<KonsolSunucu::Ic> {
  KonsolErisim erisim;
  std::shared_ptr<temel::Gunlukcu> log;
  std::atomic<OperatorMasasi*> masa{nullptr};

  // Guards everything below, and keeps the order of what pages are sent.
  std::mutex kilit;
  std::map<std::uint64_t, std::weak_ptr<SunucuBaglantisi>> sayfalar;
  KonsolOturumlari oturumlar;
  std::vector<std::string> hostlar;

  Ic(KonsolErisim e, std::shared_ptr<temel::Gunlukcu> l) : erisim(std::move(e)), log(std::move(l)) {}

  // Under `kilit`.
  void ilet(const Iletiler& iletiler) {
    for (const auto& i : iletiler) {
      if (!i.Metin) continue;
      if (i.Herkese) {
        for (auto& [no, zayif] : sayfalar)
          if (auto b = zayif.lock()) b->Gonder(i.Metin);
        continue;
      }
      for (auto no : i.Sayfalar) {
        auto it = sayfalar.find(no);
        if (it == sayfalar.end()) continue;
        if (auto b = it->second.lock()) b->Gonder(i.Metin);
      }
    }
  }

  void herkese(const json::Nesne& olay) {
    auto metin = std::make_shared<const std::string>(yaz(olay));
    std::lock_guard k(kilit);
    ilet({{true, {}, std::move(metin)}});
  }

  static void birine(const BaglantiPtr& b, const json::Nesne& olay) { b->Gonder(yaz(olay)); }

  static void hataBildir(const BaglantiPtr& b, std::string metin) {
    birine(b, {{"olay", "hata"}, {"metin", std::move(metin)}});
  }

  // The desk's refusal in plain words for the page, and a line in the log.
  std::string gonderilemedi(std::uint64_t baglanti, std::string_view tip, std::string_view ne, const temel::Hata& h) {
    log->Uyari("konsol mesajı gönderilemedi",
               {{"baglanti", static_cast<std::int64_t>(baglanti)}, {"tip", tip}, {"hata", h}});
    return fmt::format("{} gönderilemedi: {}", ne, h.Metin());
  }

  void istekGonder(const BaglantiPtr& sayfa, const json::Nesne& istem, std::uint64_t baglanti) {
    OperatorMasasi* m = masa.load();
    if (!m) return hataBildir(sayfa, "Relay hazır değil.");
    protokol::Istek istek;
    istek.Metin = metinAlani(istem, "metin").value_or("");
    istek.ZamanAsimiSn = sayiAlani(istem, "zaman_asimi_sn").value_or(kVarsayilanZamanAsimi);
    std::vector<std::string> komutlar;
    if (const auto* d = alan(istem, "komutlar"))
      if (const auto* dizi = std::get_if<json::Dizi>(&d->v))
        for (const auto& k : *dizi)
          if (const auto* s = std::get_if<std::string>(&k.v)) komutlar.push_back(*s);
    istek.Komutlar = komutlar;
    if (istek.Metin.empty()) return hataBildir(sayfa, "İstek gönderilmedi: kullanıcıya gösterilecek metin boş.");
    if (komutlar.empty()) return hataBildir(sayfa, "İstek gönderilmedi: en az bir komut seçin.");
    {
      std::lock_guard k(kilit);
      if (!oturumlar.YerVar()) return hataBildir(sayfa, "İstek gönderilmedi: açık istek ve oturum çok fazla.");
    }
    auto kopya = istek;
    auto id = m->IstekGonder(AjanSecimi::BaglantiNo(baglanti), std::move(istek));
    if (!id) return hataBildir(sayfa, gonderilemedi(baglanti, "istek", "İstek", id.error()));
    kopya.OturumID = *id;
    std::lock_guard k(kilit);
    ilet(oturumlar.IstekGitti(sayfa->No(), baglanti, kopya));
  }

  void komutGonder(const BaglantiPtr& sayfa, const json::Nesne& istem, std::uint64_t baglanti) {
    OperatorMasasi* m = masa.load();
    if (!m) return hataBildir(sayfa, "Relay hazır değil.");
    protokol::Komut komut;
    komut.OturumID = metinAlani(istem, "oturum_id").value_or("");
    if (komut.OturumID.empty()) return hataBildir(sayfa, "Komut gönderilmedi: oturum seçilmedi.");
    komut.Komut = metinAlani(istem, "komut").value_or("");
    if (const auto* d = alan(istem, "parametreler"))
      if (const auto* n = std::get_if<json::Nesne>(&d->v)) komut.Parametreler = *n;
    {
      std::lock_guard k(kilit);
      if (auto neden = oturumlar.KomutDenetle(baglanti, komut.OturumID, komut.Komut); !neden.empty())
        return hataBildir(sayfa, std::move(neden));
    }
    auto kopya = komut;
    auto id = m->KomutGonder(AjanSecimi::BaglantiNo(baglanti), std::move(komut));
    if (!id) return hataBildir(sayfa, gonderilemedi(baglanti, "komut", "Komut", id.error()));
    kopya.KomutID = *id;
    std::lock_guard k(kilit);
    ilet(oturumlar.KomutGitti(baglanti, kopya));
  }

  void kapatGonder(const BaglantiPtr& sayfa, const json::Nesne& istem, std::uint64_t baglanti) {
    OperatorMasasi* m = masa.load();
    if (!m) return hataBildir(sayfa, "Relay hazır değil.");
    protokol::Kapat kapat;
    kapat.OturumID = metinAlani(istem, "oturum_id").value_or("");
    kapat.Neden = "tamam";
    const std::string oturum = kapat.OturumID;
    {
      // Only an open session is closed: a close that crossed the user's
      // acceptance of a newer request would end the wrong session.
      std::lock_guard k(kilit);
      switch (oturumlar.KapatDenetle(baglanti, oturum)) {
        case KonsolOturumlari::KapatDurumu::Acik: break;
        case KonsolOturumlari::KapatDurumu::Bekliyor:
          return hataBildir(sayfa, "Kapatma gönderilmedi: kullanıcı henüz karar vermedi; isteği geri çekebilirsiniz.");
        case KonsolOturumlari::KapatDurumu::Yok:
          log->Uyari("konsol: açık olmayan oturumun kapatı gönderilmedi",
                     {{"baglanti", static_cast<std::int64_t>(baglanti)}, {"oturum", oturum}});
          return hataBildir(sayfa, "Kapatma gönderilmedi: bu oturum artık açık değil (kullanıcı o sırada başka bir "
                                   "isteği kabul etmiş ya da oturum bitmiş olabilir).");
      }
    }
    auto g = m->KapatGonder(AjanSecimi::BaglantiNo(baglanti), std::move(kapat));
    if (!g) return hataBildir(sayfa, gonderilemedi(baglanti, "kapat", "Kapatma", g.error()));
    std::lock_guard k(kilit);
    ilet(oturumlar.KapatGitti(baglanti, oturum));
  }

  void geriCek(const BaglantiPtr& sayfa, const json::Nesne& istem, std::uint64_t baglanti) {
    const std::string oturum = metinAlani(istem, "oturum_id").value_or("");
    std::lock_guard k(kilit);
    auto iletiler = oturumlar.GeriCekildi(baglanti, oturum);
    if (iletiler.empty()) {
      return hataBildir(sayfa, "İstek geri çekilemedi: kullanıcı kararını vermiş ya da istek artık yok.");
    }
    log->Bilgi("konsol: istek geri çekildi", {{"baglanti", static_cast<std::int64_t>(baglanti)}, {"oturum", oturum}});
    ilet(iletiler);
  }

  void sonucIste(const BaglantiPtr& sayfa, const json::Nesne& istem) {
    const auto sira = sayiAlani(istem, "sira").value_or(-1);
    if (sira < 0) return hataBildir(sayfa, "Sayfanın iletisi anlaşılamadı.");
    std::lock_guard k(kilit);
    ilet(oturumlar.SonucIste(sayfa->No(), metinAlani(istem, "oturum_id").value_or(""),
                             metinAlani(istem, "komut_id").value_or(""), static_cast<std::size_t>(sira)));
  }

  // What the desk tells (on the relay's io thread).
  void olay(const OlayPtr& o) {
    const auto no = static_cast<std::int64_t>(o->Ajan.Baglanti);
    switch (o->Tur) {
      case OlayTuru::AjanBaglandi:
      case OlayTuru::TakmaAdDegisti: {
        std::lock_guard k(kilit);
        auto metin = std::make_shared<const std::string>(
            yaz({{"olay", "ajan_geldi"}, {"ajan", ajanDegeri(o->Ajan, oturumlar.AjaninOturumu(o->Ajan.Baglanti))}}));
        ilet({{true, {}, std::move(metin)}});
        return;
      }
      case OlayTuru::AjanAyrildi: {
        std::lock_guard k(kilit);
        ilet(oturumlar.AjanGitti(o->Ajan.Baglanti));
        ilet({{true, {}, std::make_shared<const std::string>(yaz({{"olay", "ajan_gitti"}, {"baglanti", no}}))}});
        return;
      }
      case OlayTuru::Karar:
      case OlayTuru::Sonuc:
      case OlayTuru::Kapat: {
        if (!o->Mesaj) return;
        std::lock_guard k(kilit);
        auto iletiler = oturumlar.AjandanGeldi(o->Ajan.Baglanti, *o->Mesaj);
        if (iletiler.empty())
          log->Uyari("konsol: oturumu olmayan ileti atıldı",
                     {{"baglanti", no}, {"tip", std::string(o->Mesaj->MesajTipi())}, {"oturum", o->OturumID()}});
        ilet(iletiler);
        return;
      }
    }
  }

  void istemIsle(const BaglantiPtr& sayfa, std::string_view metin) {
    auto deger = json::DegerOku(metin);
    const auto* istem = deger ? std::get_if<json::Nesne>(&deger->v) : nullptr;
    if (!istem) return hataBildir(sayfa, "Sayfanın iletisi anlaşılamadı.");
    const auto ne = metinAlani(*istem, "istem").value_or("");
    if (ne == "sonuc_iste") return sonucIste(sayfa, *istem);
    const auto baglanti = sayiAlani(*istem, "baglanti");
    if (!baglanti || *baglanti <= 0) return hataBildir(sayfa, "Ajan seçilmedi.");
    const auto no = static_cast<std::uint64_t>(*baglanti);
    if (ne == "istek") return istekGonder(sayfa, *istem, no);
    if (ne == "komut") return komutGonder(sayfa, *istem, no);
    if (ne == "kapat") return kapatGonder(sayfa, *istem, no);
    if (ne == "geri_cek") return geriCek(sayfa, *istem, no);
    hataBildir(sayfa, "Sayfanın iletisi anlaşılamadı.");
  }

  // Under `kilit`.
  json::Nesne merhaba() {
    json::Dizi ajanlar;
    if (OperatorMasasi* m = masa.load())
      for (const auto& a : m->Ajanlar()) ajanlar.push_back(ajanDegeri(a, oturumlar.AjaninOturumu(a.Baglanti)));
    return {{"olay", "merhaba"}, {"katalog", KonsolKatalogu()}, {"ajanlar", std::move(ajanlar)}};
  }

  asio::awaitable<void> canli(BaglantiPtr sayfa) {
    const auto no = static_cast<std::int64_t>(sayfa->No());
    log->Bilgi("konsol sayfası bağlandı", {{"baglanti", no}});
    sayfa->Yerlesti();
    sayfa->OkumaSiniriKoy(kSayfaOkumaSiniri);
    // A page that does not read what it is sent is let go; it comes back and catches up.
    sayfa->GondermeSiniriKoy(kSayfaKuyrugu, [log = log, no] {
      log->Uyari("konsol sayfası yetişemedi, kapatıldı", {{"baglanti", no}});
    });
    {
      // The greeting and what is open go out before any event that follows the page's arrival.
      std::lock_guard k(kilit);
      sayfalar[sayfa->No()] = sayfa;
      sayfa->Gonder(yaz(merhaba()));
      ilet(oturumlar.SayfaGeldi(sayfa->No()));
    }
    for (;;) {
      auto gelen = co_await sayfa->Oku();
      if (!gelen) break;
      if (!gelen->Metin) continue;
      istemIsle(sayfa, gelen->Veri);
    }
    std::lock_guard k(kilit);
    sayfalar.erase(sayfa->No());
    oturumlar.SayfaGitti(sayfa->No());
  }
};

KonsolSunucu::KonsolSunucu(KonsolErisim erisim, std::shared_ptr<temel::Gunlukcu> log)
    : ic_(std::make_shared<Ic>(std::move(erisim), log ? std::move(log) : std::make_shared<temel::Gunlukcu>())) {}

KonsolSunucu::~KonsolSunucu() { abonelik_.Birak(); }

const KonsolErisim& KonsolSunucu::Erisim() const { return ic_->erisim; }

void KonsolSunucu::MasaBagla(OperatorMasasi* masa) {
  abonelik_.Birak();
  ic_->masa.store(masa);
  if (masa) abonelik_ = masa->Abone([ic = std::weak_ptr<Ic>(ic_)](const OlayPtr& o) {
    if (auto i = ic.lock()) i->olay(o);
  });
}

void KonsolSunucu::HostlarKoy(std::vector<std::string> hostlar) {
  std::lock_guard k(ic_->kilit);
  ic_->hostlar = std::move(hostlar);
}

std::vector<std::string> KonsolSunucu::Hostlar(const std::string& adres, const std::string& host, std::uint16_t port,
                                               const std::vector<std::string>& arayuzler) {
  std::vector<std::string> v;
  auto ekle = [&](std::string ad) {
    for (auto& c : ad) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ad.find(':') != std::string::npos) ad = "[" + ad + "]";
    // On the default port a browser sends the name alone.
    if (port == kVarsayilanHttpsPortu && std::find(v.begin(), v.end(), ad) == v.end()) v.push_back(ad);
    ad += fmt::format(":{}", port);
    if (std::find(v.begin(), v.end(), ad) == v.end()) v.push_back(std::move(ad));
  };
  boost::system::error_code ec;
  const auto a = asio::ip::make_address(adres, ec);
  if (!ec && !a.is_unspecified()) ekle(adres);
  if (ec || a.is_unspecified() || a.is_loopback()) {
    ekle("127.0.0.1");
    ekle("localhost");
    ekle("::1");
  }
  // Listening on every address: the machine's own addresses are ours too.
  if (!ec && a.is_unspecified()) {
    for (const auto& arayuz : arayuzler) ekle(arayuz);
  }
  ekle(host);
  return v;
}

std::vector<std::string> KonsolSunucu::ArayuzAdresleri() {
  std::vector<std::string> v;
  ifaddrs* liste = nullptr;
  if (::getifaddrs(&liste) != 0) return v;
  for (const ifaddrs* i = liste; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    char metin[INET6_ADDRSTRLEN] = {};
    const void* yer = nullptr;
    if (i->ifa_addr->sa_family == AF_INET) {
      yer = &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      yer = &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    }
    if (yer && ::inet_ntop(i->ifa_addr->sa_family, yer, metin, sizeof metin)) v.emplace_back(metin);
  }
  ::freeifaddrs(liste);
  return v;
}

Yonlendirme KonsolSunucu::Yonlendir(const HttpIstegi& istek) {
  const std::string_view yol = HedefYolu(istek.Hedef);
  if (yol != kKok && !yol.starts_with(std::string(kKok) + "/")) return {};
  Yonlendirme y;
  {
    // Only under the names it serves: a page of another name that points at
    // this address (DNS rebinding) is not our origin.
    auto host = istek.Basliklar.find("host");
    std::string ad = host == istek.Basliklar.end() ? std::string() : host->second;
    for (auto& c : ad) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard k(ic_->kilit);
    if (std::find(ic_->hostlar.begin(), ic_->hostlar.end(), ad) == ic_->hostlar.end()) {
      ic_->log->Uyari("konsol erişimi reddedildi", {{"yol", std::string(yol.substr(0, 64))}, {"host", ad.substr(0, 64)}});
      y.Cevap = ret(Yetki::Yanlis);
      return y;
    }
  }
  if (yol == kCanliYolu) {
    const Yetki yetki = ic_->erisim.CanliDenetle(istek);
    if (yetki != Yetki::Var) {
      ic_->log->Uyari("konsol erişimi reddedildi", {{"yol", std::string(yol.substr(0, 64))}});
      y.Cevap = ret(yetki);
    } else if (!istek.Yukseltme) {
      y.Cevap = cevap(400, "text/plain; charset=utf-8", "websocket bekleniyor\n");
    } else {
      y.Baska = [ic = ic_](BaglantiPtr b) { return ic->canli(std::move(b)); };
      y.AyriYer = true;  // agents of the operator's own address cannot push it out
    }
    return y;
  }
  AnahtarYeri yer = AnahtarYeri::Yok;
  const Yetki yetki = ic_->erisim.Denetle(istek, &yer);
  if (yetki != Yetki::Var) {
    ic_->log->Uyari("konsol erişimi reddedildi", {{"yol", std::string(yol.substr(0, 64))}});
    y.Cevap = ret(yetki);
    return y;
  }
  y.AyriYer = true;
  if (istek.Yontem != "GET" && istek.Yontem != "HEAD") {
    y.Cevap = cevap(405, "text/plain; charset=utf-8", "yöntem desteklenmiyor\n");
    return y;
  }
  std::string_view ad = yol.substr(kKok.size());
  if (ad.empty() || ad == "/") {
    if (yer == AnahtarYeri::Adres) {
      // The key moves from the address into a cookie, and out of the address bar.
      HttpCevabi c = cevap(303, "text/plain; charset=utf-8", "");
      c.Basliklar.emplace_back("Location", "/konsol/");
      c.Basliklar.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/; Secure; HttpOnly; SameSite=Strict",
                                                         ic_->erisim.CerezAdi(), ic_->erisim.Anahtar()));
      y.Cevap = std::move(c);
      return y;
    }
    ad = "/index.html";
  }
  if (const GomuluDosya* d = dosyaBul(ad.substr(1))) {
    y.Cevap = cevap(200, d->Tur, std::string(d->Icerik));
  } else {
    y.Cevap = cevap(404, "text/plain; charset=utf-8", "bulunamadı\n");
  }
  return y;
}

}  // namespace gelistirme
