#include "gelistirme_relay/relay/operator_satiri.h"

#include <charconv>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "protokol/json_okuyucu.h"
#include "protokol/metin_kurallari.h"

namespace gelistirme {

// Agent texts are hostile: control characters would move the terminal's
// cursor or start escape sequences; and a line stays short.
std::string GuvenliSatir(std::string_view s) {
  constexpr std::size_t kEnUzun = 280;
  std::string c;
  if (s.size() > kEnUzun) {
    std::size_t son = kEnUzun;
    while (son > 0 && (static_cast<unsigned char>(s[son]) & 0xC0) == 0x80) --son;  // not inside a character
    s = s.substr(0, son);
    c = "…";
  }
  std::string basi;
  for (unsigned char ch : s) {
    if (ch < 0x20 || ch == 0x7f) basi += '?';
    else basi += static_cast<char>(ch);
  }
  return basi + c;
}

namespace {

// The first word of `s` (after spaces), and `s` moved past it.
std::string_view kelime(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  auto son = s.find(' ');
  auto k = s.substr(0, son);
  s.remove_prefix(son == std::string_view::npos ? s.size() : son);
  return k;
}

std::string_view kalan(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// `kod` is the code as shown: whole in the answer to "ajanlar", masked in
// event lines (which end up in logs and scrollback), as the agent logs it.
std::string ajanMetni(const BagliAjan& a, const std::string& kod) {
  return GuvenliSatir(fmt::format("#{} kod={} takma_ad={} ad={} platform={} surum={} ui={} yetenekler={}", a.Baglanti,
                                  kod, a.TakmaAd.empty() ? "-" : a.TakmaAd, a.Ad, a.Platform, a.Surum, a.UI,
                                  fmt::join(a.Yetenekler, ",")));
}

}  // namespace

temel::Belki<std::string> OperatorSatiri(OperatorMasasi& masa, std::string_view satir) {
  std::string_view s = satir;
  const auto emir = kelime(s);
  if (emir.empty()) return std::string();
  if (emir == "ajanlar") {
    std::string metin;
    for (const auto& a : masa.Ajanlar()) metin += ajanMetni(a, a.Kod) + "\n";
    return metin.empty() ? std::string("bağlı ajan yok\n") : metin;
  }
  const auto ajanKelimesi = kelime(s);
  if (ajanKelimesi.empty()) return temel::Hatali(std::string(kOperatorKullanimi));
  const auto ajan = AjanSecimi::Metinden(ajanKelimesi);
  if (emir == "istek") {
    const auto sureMetni = kelime(s);
    std::int64_t sure = 0;
    auto [son, ec] = std::from_chars(sureMetni.data(), sureMetni.data() + sureMetni.size(), sure);
    if (ec != std::errc() || son != sureMetni.data() + sureMetni.size()) return temel::Hataf("süre sayı olmalı: {}", sureMetni);
    protokol::Istek istek;
    std::vector<std::string> komutlar;
    std::stringstream liste{std::string(kelime(s))};
    for (std::string k; std::getline(liste, k, ',');) komutlar.push_back(k);
    istek.Komutlar = std::move(komutlar);
    istek.ZamanAsimiSn = sure;
    istek.Metin = std::string(kalan(s));
    auto id = DENE(masa.IstekGonder(ajan, std::move(istek)));
    return fmt::format("istek gönderildi oturum={}\n", id);
  }
  if (emir == "komut") {
    protokol::Komut komut;
    komut.OturumID = std::string(kelime(s));
    komut.Komut = std::string(kelime(s));
    if (auto json = kalan(s); !json.empty()) {
      auto deger = DENE(protokol::json::DegerOku(json));
      auto* nesne = std::get_if<protokol::json::Nesne>(&deger.v);
      if (!nesne) return temel::Hatali(std::string("parametreler bir JSON nesnesi olmalı"));
      komut.Parametreler = std::move(*nesne);
    }
    auto id = DENE(masa.KomutGonder(ajan, std::move(komut)));
    return fmt::format("komut gönderildi komut_id={}\n", id);
  }
  if (emir == "kapat") {
    protokol::Kapat kapat;
    kapat.OturumID = std::string(kelime(s));
    kapat.Neden = std::string(kelime(s));
    if (kapat.Neden.empty()) kapat.Neden = "tamam";
    DENE_V(masa.KapatGonder(ajan, std::move(kapat)));
    return std::string("kapat gönderildi\n");
  }
  return temel::Hatali(std::string(kOperatorKullanimi));
}

std::string OlayMetni(const OperatorOlayi& olay) {
  switch (olay.Tur) {
    case OlayTuru::AjanBaglandi:
    case OlayTuru::AjanAyrildi:
    case OlayTuru::TakmaAdDegisti: return fmt::format("[{}] {} {}\n", olay.Sira, OlayTuruAdi(olay.Tur),
                                                      ajanMetni(olay.Ajan, protokol::KodMaskele(olay.Ajan.Kod)));
    default: break;
  }
  // The message's own words, never its payload: a screenshot is megabytes.
  std::string ayrinti;
  if (const auto* k = olay.KararMi()) {
    ayrinti = fmt::format("oturum={} onay={} neden={}", k->OturumID, k->Onay, k->Neden.empty() ? "-" : k->Neden);
  } else if (const auto* s = olay.SonucMu()) {
    ayrinti = fmt::format("oturum={} komut_id={} ok={}", s->OturumID, s->KomutID, s->Ok);
    if (!s->Hata.empty()) ayrinti += fmt::format(" hata={}", s->Hata);
    if (s->EkranSayisi > 0) ayrinti += fmt::format(" ekran={}/{}", s->EkranNo, s->EkranSayisi);
    if (!s->Alanlar.empty()) ayrinti += fmt::format(" alan={}", s->Alanlar.size());
  } else if (const auto* kapat = olay.KapatMi()) {
    ayrinti = fmt::format("oturum={} neden={}", kapat->OturumID, kapat->Neden);
  }
  return fmt::format("[{}] {} #{} {} bayt={}\n", olay.Sira, OlayTuruAdi(olay.Tur), olay.Ajan.Baglanti,
                     GuvenliSatir(ayrinti), olay.Ham.size());
}

}  // namespace gelistirme
