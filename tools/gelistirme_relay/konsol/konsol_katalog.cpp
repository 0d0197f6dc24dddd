#include "gelistirme_relay/konsol/konsol_katalog.h"

#include <string_view>
#include <vector>

#include "protokol/komut_katalogu.h"

namespace gelistirme {

namespace json = protokol::json;

namespace {

struct Parametre {
  std::string_view ad;
  std::string_view etiket;
  std::string_view tur;
  bool zorunlu;
  std::vector<std::string_view> secenekler = {};
};

struct KomutFormu {
  std::string_view komut;
  std::vector<Parametre> parametreler;
};

// The parameters that the catalog's rules allow, per command.
const std::vector<KomutFormu>& formlar() {
  static const std::vector<KomutFormu> f = {
      {"ekran_goruntusu", {{"ekran", "Ekran", "secim", false, {"birincil", "tum"}}}},
      {"ag_tani", {{"hedef", "Hedef (host adı ya da IPv4)", "host", true}, {"port", "Port", "port", true}}},
      {"web_erisim_tani",
       {{"hedef", "Hedef (host adı)", "host", true}, {"port", "Port", "port", false}, {"yol", "Yol", "yol", false}}},
      {"proxy_hosts_tani", {{"hedef", "Hedef (host adı)", "host", false}}},
      {"program_kur", {{"paket", "Paket", "secim", true, {"winscp", "sumatrapdf"}}}},
      {"ag_surucu_esle",
       {{"harf", "Sürücü harfi (D..Z)", "metin", true},
        {"yol", "Paylaşım (\\\\sunucu\\paylasim)", "metin", true},
        {"kalici", "Kalıcı", "bool", false}}},
  };
  return f;
}

json::Deger parametreDegeri(const Parametre& p) {
  json::Nesne n{{"ad", std::string(p.ad)}, {"etiket", std::string(p.etiket)}, {"tur", std::string(p.tur)}, {"zorunlu", p.zorunlu}};
  if (!p.secenekler.empty()) {
    json::Dizi s;
    for (auto sec : p.secenekler) s.emplace_back(std::string(sec));
    n.emplace("secenekler", std::move(s));
  }
  return n;
}

}  // namespace

json::Deger KonsolKatalogu() {
  json::Dizi komutlar;
  for (std::string_view ad : protokol::tumKomutlar) {
    json::Dizi parametreler;
    for (const auto& f : formlar())
      if (f.komut == ad)
        for (const auto& p : f.parametreler) parametreler.push_back(parametreDegeri(p));
    komutlar.emplace_back(json::Nesne{{"ad", std::string(ad)},
                                      {"aciklama", std::string(protokol::KomutAciklamasi(ad).value_or(""))},
                                      {"parametreler", std::move(parametreler)}});
  }
  return komutlar;
}

}  // namespace gelistirme
