#include "gelistirme_relay/konsol/konsol_oturumlari.h"

#include <algorithm>

#include <fmt/format.h>

#include "protokol/json_yazici.h"

namespace gelistirme {

namespace json = protokol::json;

namespace {

std::int64_t simdiMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string yaz(const json::Nesne& n) {
  auto metin = json::Yaz(json::Deger(n));
  return metin ? std::move(*metin) : std::string("{\"olay\":\"hata\",\"metin\":\"ileti yazılamadı\"}");
}

std::shared_ptr<const std::string> paylas(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// The agent's message for the page: packed again from the validated record,
// so the page gets the checked fields only, as valid UTF-8; spliced rather
// than parsed again, since a screenshot is megabytes.
std::string ajandanMetni(std::uint64_t baglanti, const protokol::Mesaj& m) {
  auto paket = protokol::Paketle(&m);
  if (!paket) return {};
  std::string s = fmt::format(R"({{"olay":"ajandan","baglanti":{},"mesaj":)", baglanti);
  s.reserve(s.size() + paket->size() + 1);
  s += *paket;
  s += '}';
  return s;
}

}  // namespace

std::string KonsolOturumlari::istekMetni(const Oturum& o, std::string_view olay) {
  json::Dizi komutlar;
  for (const auto& k : o.komutlar) komutlar.emplace_back(k);
  const auto gecen = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - o.son).count();
  return yaz({{"olay", std::string(olay)},
              {"baglanti", static_cast<std::int64_t>(o.baglanti)},
              {"oturum_id", o.id},
              {"metin", o.metin},
              {"komutlar", std::move(komutlar)},
              {"zaman_asimi_sn", o.zamanAsimiSn},
              {"kalan_sn", std::max<std::int64_t>(0, o.zamanAsimiSn - gecen)},
              {"zaman", o.zaman},
              {"durum", o.acik ? "acik" : "bekliyor"}});
}

std::string KonsolOturumlari::komutMetni(const Oturum& o, const Komut& k) {
  return yaz({{"olay", "komut_gitti"},
              {"baglanti", static_cast<std::int64_t>(o.baglanti)},
              {"oturum_id", o.id},
              {"komut_id", k.id},
              {"komut", k.ad},
              {"parametreler", k.parametreler},
              {"zaman", k.zaman}});
}

KonsolIletisi KonsolOturumlari::izleyenler(const Oturum& o, std::string metin) const {
  return {false, {o.izleyenler.begin(), o.izleyenler.end()}, paylas(std::move(metin))};
}

Iletiler KonsolOturumlari::ajanDurumu(std::uint64_t baglanti) const {
  return {{true, {}, paylas(yaz({{"olay", "ajan_durumu"}, {"baglanti", static_cast<std::int64_t>(baglanti)},
                                  {"oturum", AjaninOturumu(baglanti)}}))}};
}

std::string KonsolOturumlari::AjaninOturumu(std::uint64_t baglanti) const {
  for (const auto& [id, o] : oturumlar_)
    if (o.baglanti == baglanti && o.acik) return id;
  return {};
}

Iletiler KonsolOturumlari::IstekGitti(std::uint64_t sayfa, std::uint64_t baglanti, const protokol::Istek& istek) {
  Oturum o;
  o.id = istek.OturumID;
  o.baglanti = baglanti;
  o.metin = istek.Metin;
  o.komutlar = istek.Komutlar.value_or(std::vector<std::string>{});
  o.zamanAsimiSn = istek.ZamanAsimiSn;
  o.zaman = simdiMs();
  o.son = std::chrono::steady_clock::now();
  o.izleyenler.insert(sayfa);
  auto [it, yeni] = oturumlar_.insert_or_assign(o.id, std::move(o));
  (void)yeni;
  return {izleyenler(it->second, istekMetni(it->second, "istek_gitti"))};
}

std::string KonsolOturumlari::KomutDenetle(std::uint64_t baglanti, const std::string& oturum, const std::string& komut) const {
  auto it = oturumlar_.find(oturum);
  if (it == oturumlar_.end() || it->second.baglanti != baglanti) return "Komut gönderilmedi: bu oturum artık yok.";
  if (!it->second.acik) return "Komut gönderilmedi: kullanıcı henüz isteği kabul etmedi.";
  const auto& k = it->second.komutlar;
  if (std::find(k.begin(), k.end(), komut) == k.end()) return "Komut gönderilmedi: kullanıcı bu komutu onaylamadı.";
  return {};
}

Iletiler KonsolOturumlari::KomutGitti(std::uint64_t baglanti, const protokol::Komut& komut) {
  auto it = oturumlar_.find(komut.OturumID);
  if (it == oturumlar_.end() || it->second.baglanti != baglanti) return {};
  Oturum& o = it->second;
  o.giden.push_back(Komut{komut.KomutID, komut.Komut, komut.Parametreler, simdiMs(), {}});
  return {izleyenler(o, komutMetni(o, o.giden.back()))};
}

Iletiler KonsolOturumlari::bitir(std::map<std::string, Oturum>::iterator it, const std::string& neden) {
  Iletiler c;
  if (!neden.empty())
    c.push_back(izleyenler(it->second, yaz({{"olay", "oturum_bitti"}, {"oturum_id", it->first}, {"neden", neden}})));
  for (const auto& k : it->second.giden)
    for (const auto& s : k.sonuclar)
      if (s.metin) saklanan_ -= s.metin->size();
  oturumlar_.erase(it);
  return c;
}

KonsolOturumlari::KapatDurumu KonsolOturumlari::KapatDenetle(std::uint64_t baglanti, const std::string& oturum) const {
  auto it = oturumlar_.find(oturum);
  if (it == oturumlar_.end() || it->second.baglanti != baglanti) return KapatDurumu::Yok;
  return it->second.acik ? KapatDurumu::Acik : KapatDurumu::Bekliyor;
}

Iletiler KonsolOturumlari::GeriCekildi(std::uint64_t baglanti, const std::string& oturum) {
  auto it = oturumlar_.find(oturum);
  if (it == oturumlar_.end() || it->second.baglanti != baglanti || it->second.acik) return {};
  Iletiler c{izleyenler(it->second, yaz({{"olay", "istek_geri_cekildi"},
                                          {"baglanti", static_cast<std::int64_t>(baglanti)},
                                          {"oturum_id", oturum}}))};
  bitir(it, "");
  return c;
}

Iletiler KonsolOturumlari::KapatGitti(std::uint64_t baglanti, const std::string& oturum) {
  auto it = oturumlar_.find(oturum);
  if (it == oturumlar_.end() || it->second.baglanti != baglanti) return {};
  Iletiler c{izleyenler(it->second, yaz({{"olay", "kapat_gitti"}, {"baglanti", static_cast<std::int64_t>(baglanti)},
                                          {"oturum_id", oturum}}))};
  bitir(it, "");
  auto d = ajanDurumu(baglanti);
  c.insert(c.end(), d.begin(), d.end());
  return c;
}

Iletiler KonsolOturumlari::AjandanGeldi(std::uint64_t baglanti, const protokol::Mesaj& mesaj) {
  Iletiler c;
  if (const auto* karar = dynamic_cast<const protokol::Karar*>(&mesaj)) {
    auto it = oturumlar_.find(karar->OturumID);
    if (it == oturumlar_.end() || it->second.baglanti != baglanti || it->second.acik) return {};
    c.push_back(izleyenler(it->second, ajandanMetni(baglanti, mesaj)));
    if (!karar->Onay) {
      bitir(it, "");
      return c;
    }
    // The agent holds one session: the one it accepted last.
    for (auto o = oturumlar_.begin(); o != oturumlar_.end();) {
      auto sonraki = std::next(o);
      if (o != it && o->second.baglanti == baglanti && o->second.acik) {
        auto b = bitir(o, "yeni_istek");
        c.insert(c.end(), b.begin(), b.end());
      }
      o = sonraki;
    }
    it->second.acik = true;
    auto d = ajanDurumu(baglanti);
    c.insert(c.end(), d.begin(), d.end());
    return c;
  }
  if (const auto* sonuc = dynamic_cast<const protokol::Sonuc*>(&mesaj)) {
    auto it = oturumlar_.find(sonuc->OturumID);
    if (it == oturumlar_.end() || it->second.baglanti != baglanti || !it->second.acik) return {};
    Oturum& o = it->second;
    auto k = std::find_if(o.giden.begin(), o.giden.end(), [&](const Komut& x) { return x.id == sonuc->KomutID; });
    // One result per command; a screenshot of all displays, one per display.
    const std::size_t enCok = k == o.giden.end() ? 0 : (k->ad == "ekran_goruntusu" ? sinir_.KomutBasinaSonuc : 1);
    if (k == o.giden.end() || k->sonuclar.size() >= enCok) return {};
    auto metin = ajandanMetni(baglanti, mesaj);
    if (metin.empty()) return {};
    KonsolIletisi i = izleyenler(o, std::move(metin));
    saklanan_ += i.Metin->size();
    k->sonuclar.push_back({i.Metin});
    saklananlar_.push_back({++sonSira_, o.id, static_cast<std::size_t>(k - o.giden.begin()), k->sonuclar.size() - 1});
    c.push_back(std::move(i));
    yerAc();
    return c;
  }
  if (const auto* kapat = dynamic_cast<const protokol::Kapat*>(&mesaj)) {
    auto it = oturumlar_.find(kapat->OturumID);
    if (it == oturumlar_.end() || it->second.baglanti != baglanti) return {};
    c.push_back(izleyenler(it->second, ajandanMetni(baglanti, mesaj)));
    bitir(it, "");
    auto d = ajanDurumu(baglanti);
    c.insert(c.end(), d.begin(), d.end());
  }
  return c;
}

// Older results are let go until the kept ones fit; a page that comes later
// is told that such a result is no longer here.
void KonsolOturumlari::yerAc() {
  while (saklanan_ > sinir_.SaklananBayt && !saklananlar_.empty()) {
    const Saklanan s = saklananlar_.front();
    saklananlar_.erase(saklananlar_.begin());
    auto it = oturumlar_.find(s.oturum);
    if (it == oturumlar_.end() || s.komut >= it->second.giden.size()) continue;
    auto& sonuclar = it->second.giden[s.komut].sonuclar;
    if (s.sonuc >= sonuclar.size() || !sonuclar[s.sonuc].metin) continue;
    saklanan_ -= sonuclar[s.sonuc].metin->size();
    sonuclar[s.sonuc].metin.reset();
  }
}

Iletiler KonsolOturumlari::AjanGitti(std::uint64_t baglanti) {
  for (auto it = oturumlar_.begin(); it != oturumlar_.end();) {
    auto sonraki = std::next(it);
    if (it->second.baglanti == baglanti) bitir(it, "");
    it = sonraki;
  }
  return {};
}

Iletiler KonsolOturumlari::SayfaGeldi(std::uint64_t sayfa) {
  Iletiler c;
  auto ekle = [&](std::shared_ptr<const std::string> m) { c.push_back({false, {sayfa}, std::move(m)}); };
  for (auto& [id, o] : oturumlar_) {
    o.izleyenler.insert(sayfa);
    ekle(paylas(istekMetni(o, "oturum")));
    for (const auto& k : o.giden) {
      ekle(paylas(komutMetni(o, k)));
      for (std::size_t i = 0; i < k.sonuclar.size(); ++i) {
        if (k.sonuclar[i].metin) {
          ekle(k.sonuclar[i].metin);
        } else {
          ekle(paylas(yaz({{"olay", "sonuc_tutulmadi"}, {"oturum_id", id}, {"komut_id", k.id},
                           {"sira", static_cast<std::int64_t>(i)}})));
        }
      }
    }
  }
  return c;
}

void KonsolOturumlari::SayfaGitti(std::uint64_t sayfa) {
  for (auto& [id, o] : oturumlar_) o.izleyenler.erase(sayfa);
}

Iletiler KonsolOturumlari::SonucIste(std::uint64_t sayfa, const std::string& oturum, const std::string& komut,
                                     std::size_t sira) {
  auto it = oturumlar_.find(oturum);
  if (it == oturumlar_.end() || !it->second.izleyenler.contains(sayfa)) return {};
  for (const auto& k : it->second.giden) {
    if (k.id != komut) continue;
    if (sira < k.sonuclar.size() && k.sonuclar[sira].metin) return {{false, {sayfa}, k.sonuclar[sira].metin}};
    return {{false, {sayfa}, paylas(yaz({{"olay", "sonuc_tutulmadi"}, {"oturum_id", oturum}, {"komut_id", komut},
                                          {"sira", static_cast<std::int64_t>(sira)}}))}};
  }
  return {};
}

}  // namespace gelistirme
