#include "gecmis/olay_satiri.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <variant>

#include "protokol/json_yazici.h"
#include "protokol/mesaj.h"
#include "temel/utf8.h"

namespace gecmis {

namespace {

json::Nesne olay(std::string_view tur, const std::string& oturumID) {
  json::Nesne n;
  n["olay"] = std::string(tur);
  n["oturum"] = oturumID;
  return n;
}

// A whole number of the result's fields ("genislik", "yukseklik"), however the JSON kept it.
std::optional<std::int64_t> tamSayi(const json::Nesne& alanlar, std::string_view ad) {
  const auto it = alanlar.find(ad);
  if (it == alanlar.end()) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&it->second.v)) return *n;
  if (const auto* d = std::get_if<double>(&it->second.v); d && *d >= 0 && *d <= 1e9) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

// The first `sinir` bytes of `metin`, not cutting a character, followed by "…".
std::string kisaMetin(const std::string& metin, std::size_t sinir) {
  if (metin.size() <= sinir) return metin;
  std::size_t son = 0;
  while (son < metin.size()) {
    const auto k = temel::utf8::Coz(metin, son);
    if (son + static_cast<std::size_t>(k.uzunluk) > sinir) break;
    son += static_cast<std::size_t>(k.uzunluk);
  }
  return metin.substr(0, son) + "…";
}

// Every text shortened to `metinSiniri` bytes and every list or object to
// `ogeSiniri` entries, at every depth.
void kisalt(json::Deger& d, std::size_t metinSiniri, std::size_t ogeSiniri) {
  if (auto* s = std::get_if<std::string>(&d.v)) {
    *s = kisaMetin(*s, metinSiniri);
  } else if (auto* dizi = std::get_if<json::Dizi>(&d.v)) {
    if (dizi->size() > ogeSiniri) dizi->resize(ogeSiniri);
    for (auto& o : *dizi) kisalt(o, metinSiniri, ogeSiniri);
  } else if (auto* nesne = std::get_if<json::Nesne>(&d.v)) {
    while (nesne->size() > ogeSiniri) nesne->erase(std::prev(nesne->end()));
    for (auto& [anahtar, o] : *nesne) kisalt(o, metinSiniri, ogeSiniri);
  }
}

std::string yaz(const json::Nesne& n) {
  // Every value here is a text, a flag, a whole number or came from the wire
  // as a finite number, so writing cannot fail; an empty object if it did.
  return json::Yaz(json::Deger(n)).value_or("{}");
}

}  // namespace

json::Nesne IstekOlayi(const protokol::Istek& istek) {
  json::Nesne n = olay("istek", istek.OturumID);
  n["metin"] = istek.Metin;
  json::Dizi komutlar;
  for (const auto& k : istek.Komutlar.value_or(std::vector<std::string>{})) komutlar.emplace_back(k);
  n["komutlar"] = std::move(komutlar);
  n["zaman_asimi_sn"] = istek.ZamanAsimiSn;
  return n;
}

json::Nesne KararOlayi(const protokol::Karar& karar) {
  json::Nesne n = olay("karar", karar.OturumID);
  n["onay"] = karar.Onay;
  if (!karar.Neden.empty()) n["neden"] = karar.Neden;
  return n;
}

json::Nesne KomutOlayi(const protokol::Komut& komut) {
  json::Nesne n = olay("komut", komut.OturumID);
  n["komut_id"] = komut.KomutID;
  n["komut"] = komut.Komut;
  n["parametreler"] = komut.Parametreler;
  return n;
}

std::optional<json::Nesne> GonderimOlayi(const protokol::Mesaj& mesaj, std::size_t bayt) {
  const auto* sonuc = dynamic_cast<const protokol::Sonuc*>(&mesaj);
  if (sonuc == nullptr) return std::nullopt;
  json::Nesne n = olay("sonuc", sonuc->OturumID);
  n["komut_id"] = sonuc->KomutID;
  n["ok"] = sonuc->Ok;
  if (!sonuc->Ok) n["hata"] = sonuc->Hata;
  n["bayt"] = static_cast<std::int64_t>(bayt);
  // A screenshot's dimensions; its picture is never kept. Any other result's
  // fields are what left the machine (host name, user, figures): kept as sent.
  if (!sonuc->VeriB64.empty()) {
    if (auto g = tamSayi(sonuc->Alanlar, "genislik")) n["genislik"] = *g;
    if (auto y = tamSayi(sonuc->Alanlar, "yukseklik")) n["yukseklik"] = *y;
  } else if (!sonuc->Alanlar.empty()) {
    n["alanlar"] = sonuc->Alanlar;
  }
  if (sonuc->EkranSayisi > 0) {
    n["ekran_no"] = sonuc->EkranNo;
    n["ekran_sayisi"] = sonuc->EkranSayisi;
  }
  return n;
}

std::string_view SonNedeni(baglanti::OturumSonu neden) {
  switch (neden) {
    case baglanti::OturumSonu::Relay: return "relay";
    case baglanti::OturumSonu::Kullanici: return "kullanici";
    case baglanti::OturumSonu::YeniIstek: return "yeni_istek";
    case baglanti::OturumSonu::YeniKod: return "yeni_kod";
    case baglanti::OturumSonu::Baglanti: return "baglanti";
    case baglanti::OturumSonu::PencereYok: return "pencere_acilamadi";
  }
  return "baglanti";
}

json::Nesne SonOlayi(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni) {
  json::Nesne n = olay("oturum_sonu", oturumID);
  n["neden"] = std::string(SonNedeni(neden));
  if (!relayNedeni.empty()) n["relay_nedeni"] = std::string(relayNedeni);
  return n;
}

std::string Satir(std::string_view zaman, json::Nesne olay, std::size_t sinir) {
  olay["zaman"] = std::string(zaman);
  std::string satir = yaz(olay);
  if (satir.size() < sinir) return satir + '\n';

  // Too long: shorten step by step, so as much as fits is kept. The time,
  // the kind and the session are short by validation and kept whole.
  const std::string tur = std::get_if<std::string>(&olay["olay"].v) ? std::get<std::string>(olay["olay"].v) : "";
  const std::string oturum =
      std::get_if<std::string>(&olay["oturum"].v) ? std::get<std::string>(olay["oturum"].v) : "";
  for (const auto& [metinSiniri, ogeSiniri] :
       std::initializer_list<std::pair<std::size_t, std::size_t>>{{4096, 64}, {512, 32}, {64, 8}}) {
    json::Nesne nesne = olay;
    for (auto& [anahtar, deger] : nesne) kisalt(deger, metinSiniri, ogeSiniri);
    nesne["zaman"] = std::string(zaman);
    nesne["olay"] = tur;
    nesne["oturum"] = oturum;
    nesne["kesildi"] = true;
    satir = yaz(nesne);
    if (satir.size() < sinir) return satir + '\n';
  }
  json::Nesne enAz;
  enAz["zaman"] = std::string(zaman);
  enAz["olay"] = tur;
  enAz["oturum"] = kisaMetin(oturum, 64);
  enAz["kesildi"] = true;
  return yaz(enAz) + '\n';
}

}  // namespace gecmis
