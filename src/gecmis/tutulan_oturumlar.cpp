#include "gecmis/tutulan_oturumlar.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "protokol/json.h"
#include "protokol/json_okuyucu.h"

namespace gecmis {

namespace {

namespace json = protokol::json;

struct Grup {
  std::string oturum;
  std::vector<std::string_view> satirlar;
  bool bitti = false;
  bool yanitlandi = false;
};

std::string metinAlani(const json::Nesne& n, std::string_view ad) {
  const auto it = n.find(ad);
  const auto* s = it == n.end() ? nullptr : std::get_if<std::string>(&it->second.v);
  return s ? *s : std::string();
}

bool onayVar(const json::Nesne& n) {
  const auto it = n.find("onay");
  const auto* b = it == n.end() ? nullptr : std::get_if<bool>(&it->second.v);
  return b != nullptr && *b;
}

void grupla(std::string_view icerik, std::vector<Grup>& gruplar) {
  std::size_t bas = 0;
  while (bas < icerik.size()) {
    auto son = icerik.find('\n', bas);
    if (son == std::string_view::npos) break;  // a line not ended is no event
    const std::string_view satir = icerik.substr(bas, son + 1 - bas);
    bas = son + 1;
    auto deger = json::DegerOku(satir.substr(0, satir.size() - 1));
    const auto* olay = deger ? std::get_if<json::Nesne>(&deger->v) : nullptr;
    if (olay == nullptr) continue;
    const std::string tur = metinAlani(*olay, "olay");
    const std::string oturum = metinAlani(*olay, "oturum");
    if (tur == "istek") {
      gruplar.push_back({oturum, {satir}, false, false});
      continue;
    }
    auto it = std::find_if(gruplar.rbegin(), gruplar.rend(),
                           [&](const Grup& g) { return g.oturum == oturum && !g.bitti; });
    if (it == gruplar.rend()) continue;  // nothing of a session without its request is kept
    it->satirlar.push_back(satir);
    if (tur == "karar") {
      const bool kabul = onayVar(*olay);
      it->yanitlandi = kabul || metinAlani(*olay, "neden") == "kullanici";
      it->bitti = !kabul;
    } else if (tur == "oturum_sonu") {
      it->bitti = true;
    }
  }
}

}  // namespace

std::string TutulacakSatirlar(std::string_view tutulan, std::string_view eski, std::size_t sinir) {
  std::vector<Grup> gruplar;
  grupla(tutulan, gruplar);
  grupla(eski, gruplar);
  std::erase_if(gruplar, [](const Grup& g) { return !g.yanitlandi; });
  if (gruplar.size() > kTutulanOturumSayisi) {
    gruplar.erase(gruplar.begin(), gruplar.end() - static_cast<std::ptrdiff_t>(kTutulanOturumSayisi));
  }
  // From the newest back, as long as they fit.
  std::size_t kalan = sinir;
  std::size_t ilk = gruplar.size();
  for (std::size_t i = gruplar.size(); i-- > 0;) {
    std::size_t boyut = 0;
    for (auto s : gruplar[i].satirlar) boyut += s.size();
    if (boyut <= kalan) {
      kalan -= boyut;
      ilk = i;
      continue;
    }
    // The oldest that fits in part keeps its first lines (the request and the decision first).
    std::vector<std::string_view> bas;
    for (auto s : gruplar[i].satirlar) {
      if (s.size() > kalan) break;
      kalan -= s.size();
      bas.push_back(s);
    }
    if (!bas.empty()) {
      gruplar[i].satirlar = std::move(bas);
      ilk = i;
    }
    break;
  }
  std::string sonuc;
  for (std::size_t i = ilk; i < gruplar.size(); ++i) {
    for (auto s : gruplar[i].satirlar) sonuc += s;
  }
  return sonuc;
}

}  // namespace gecmis
