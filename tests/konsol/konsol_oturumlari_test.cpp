// The console's book of support calls: sessions followed by the agents'
// rules, what each page is sent, and what is kept for pages that come later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelistirme_relay/konsol/konsol_oturumlari.h"
#include "protokol/json_okuyucu.h"

namespace {

using gelistirme::Iletiler;
using gelistirme::KonsolOturumlari;
namespace json = protokol::json;

constexpr std::uint64_t kAjan = 7, kBaskaAjan = 8;
constexpr std::uint64_t kSayfa = 1, kGecSayfa = 2;

protokol::Istek istek(std::string id) {
  protokol::Istek i;
  i.OturumID = std::move(id);
  i.Metin = "yardım";
  i.Komutlar = std::vector<std::string>{"sistem_bilgisi", "ekran_goruntusu"};
  i.ZamanAsimiSn = 60;
  return i;
}

protokol::Karar karar(std::string id, bool onay) {
  protokol::Karar k;
  k.OturumID = std::move(id);
  k.Onay = onay;
  if (!onay) k.Neden = "kullanici";
  return k;
}

protokol::Komut komut(std::string oturum, std::string id) {
  protokol::Komut k;
  k.OturumID = std::move(oturum);
  k.KomutID = std::move(id);
  k.Komut = "ekran_goruntusu";
  return k;
}

protokol::Sonuc sonuc(std::string oturum, std::string komutId, std::size_t veri = 0) {
  protokol::Sonuc s;
  s.OturumID = std::move(oturum);
  s.KomutID = std::move(komutId);
  s.Ok = true;
  if (veri) {
    s.EkranNo = 1;
    s.EkranSayisi = 1;
    s.VeriB64 = std::string(veri, 'A');
    s.Alanlar = json::Nesne{{"genislik", 1}, {"yukseklik", 1}};
  }
  return s;
}

// Each message as (the pages it goes to, or {0} for all; its "olay").
std::vector<std::pair<std::vector<std::uint64_t>, std::string>> ozet(const Iletiler& iletiler) {
  std::vector<std::pair<std::vector<std::uint64_t>, std::string>> v;
  for (const auto& i : iletiler) {
    auto d = json::DegerOku(*i.Metin);
    EXPECT_TRUE(d) << *i.Metin;
    std::string olay;
    if (d)
      if (const auto* n = std::get_if<json::Nesne>(&d->v))
        if (auto it = n->find("olay"); it != n->end()) olay = std::get<std::string>(it->second.v);
    v.emplace_back(i.Herkese ? std::vector<std::uint64_t>{0} : i.Sayfalar, olay);
  }
  return v;
}

using Ozet = std::vector<std::pair<std::vector<std::uint64_t>, std::string>>;

TEST(KonsolOturumlari, KabulAjaninEskiOturumunuBitirir) {
  KonsolOturumlari k;
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, karar("a", true))), (Ozet{{{kSayfa}, "ajandan"}, {{0}, "ajan_durumu"}}));
  EXPECT_EQ(k.AjaninOturumu(kAjan), "a");
  k.KomutGitti(kAjan, komut("a", "k1"));
  // A second request accepted: the agent now holds "b" only, and said nothing of "a".
  k.IstekGitti(kSayfa, kAjan, istek("b"));
  EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, karar("b", true))),
            (Ozet{{{kSayfa}, "ajandan"}, {{kSayfa}, "oturum_bitti"}, {{0}, "ajan_durumu"}}));
  EXPECT_EQ(k.AjaninOturumu(kAjan), "b");
  // The old session's late result goes nowhere; a command there is refused in words.
  EXPECT_TRUE(k.AjandanGeldi(kAjan, sonuc("a", "k1")).empty());
  EXPECT_FALSE(k.KomutDenetle(kAjan, "a", "ekran_goruntusu").empty());
  EXPECT_EQ(k.KomutDenetle(kAjan, "b", "ekran_goruntusu"), "");
  EXPECT_FALSE(k.KomutDenetle(kAjan, "b", "ag_tani").empty());  // not asked for
}

TEST(KonsolOturumlari, OturumuOlmayanIletiKimseyeGitmez) {
  KonsolOturumlari k;
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  const std::vector<std::pair<std::string, Iletiler>> durumlar = {
      {"karar başka ajandan", k.AjandanGeldi(kBaskaAjan, karar("a", true))},
      {"sonuç karardan önce", k.AjandanGeldi(kAjan, sonuc("a", "k1"))},
      {"bilinmeyen oturumun kararı", k.AjandanGeldi(kAjan, karar("yok", true))},
  };
  for (const auto& [ad, iletiler] : durumlar) EXPECT_TRUE(iletiler.empty()) << ad;
  k.AjandanGeldi(kAjan, karar("a", true));
  EXPECT_TRUE(k.AjandanGeldi(kAjan, sonuc("a", "gonderilmemis")).empty());
  EXPECT_TRUE(k.AjandanGeldi(kBaskaAjan, sonuc("a", "k1")).empty());
  // A refusal ends the request; so does the agent leaving.
  k.IstekGitti(kSayfa, kBaskaAjan, istek("c"));
  EXPECT_EQ(ozet(k.AjandanGeldi(kBaskaAjan, karar("c", false))), (Ozet{{{kSayfa}, "ajandan"}}));
  EXPECT_TRUE(k.AjandanGeldi(kBaskaAjan, karar("c", true)).empty());
  k.AjanGitti(kAjan);
  EXPECT_EQ(k.AjaninOturumu(kAjan), "");
  EXPECT_TRUE(k.SayfaGeldi(kGecSayfa).empty());
}

TEST(KonsolOturumlari, GelenSayfaAcikOlaniSonuclariylaAlirVeIzler) {
  KonsolOturumlari k;
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  k.AjandanGeldi(kAjan, karar("a", true));
  k.KomutGitti(kAjan, komut("a", "k1"));
  EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, sonuc("a", "k1"))), (Ozet{{{kSayfa}, "ajandan"}}));
  k.IstekGitti(kSayfa, kAjan, istek("bekleyen"));
  const auto gelen = ozet(k.SayfaGeldi(kGecSayfa));
  EXPECT_EQ(gelen, (Ozet{{{kGecSayfa}, "oturum"}, {{kGecSayfa}, "komut_gitti"}, {{kGecSayfa}, "ajandan"},
                         {{kGecSayfa}, "oturum"}}));
  // From now on it follows them; the page that left no longer does.
  k.SayfaGitti(kSayfa);
  EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, sonuc("a", "k1"))), (Ozet{{{kGecSayfa}, "ajandan"}}));
  EXPECT_EQ(ozet(k.SonucIste(kGecSayfa, "a", "k1", 1)), (Ozet{{{kGecSayfa}, "ajandan"}}));
  EXPECT_TRUE(k.SonucIste(kSayfa, "a", "k1", 0).empty());  // not following
}

TEST(KonsolOturumlari, SaklananSonuclarButcedeKalir) {
  KonsolOturumlari k({.Oturum = 4, .KomutBasinaSonuc = 16, .SaklananBayt = 3000});
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  k.AjandanGeldi(kAjan, karar("a", true));
  k.KomutGitti(kAjan, komut("a", "k1"));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(k.AjandanGeldi(kAjan, sonuc("a", "k1", 1000)).size(), 1u);  // every one is sent
    EXPECT_LE(k.SaklananBayt(), 3000u);
  }
  // The oldest ones are gone: a later page is told so, and gets the newer ones.
  const auto gelen = ozet(k.SayfaGeldi(kGecSayfa));
  ASSERT_EQ(gelen.size(), 7u);
  EXPECT_EQ(gelen[2].second, "sonuc_tutulmadi");
  EXPECT_EQ(gelen[6].second, "ajandan");
  EXPECT_EQ(ozet(k.SonucIste(kGecSayfa, "a", "k1", 0)), (Ozet{{{kGecSayfa}, "sonuc_tutulmadi"}}));
  // One command cannot grow without end either.
  for (int i = 0; i < 20; ++i) k.AjandanGeldi(kAjan, sonuc("a", "k1"));
  EXPECT_TRUE(k.AjandanGeldi(kAjan, sonuc("a", "k1")).empty());
  k.KapatGitti(kAjan, "a");
  EXPECT_EQ(k.SaklananBayt(), 0u);
  for (int i = 0; i < 4; ++i) k.IstekGitti(kSayfa, kAjan, istek("i" + std::to_string(i)));
  EXPECT_FALSE(k.YerVar());
}

}  // namespace

// A screenshot of all displays keeps up to the cap of results, one past it is
// dropped; any other command keeps one. A late page gets exactly those.
TEST(KonsolOturumlari, KomutBasinaSonucSiniriAsilmaz) {
  constexpr std::size_t kSinir = 4;
  KonsolOturumlari k({.Oturum = 4, .KomutBasinaSonuc = kSinir, .SaklananBayt = 1u << 20});
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  k.AjandanGeldi(kAjan, karar("a", true));
  k.KomutGitti(kAjan, komut("a", "ekran"));
  auto sistem = komut("a", "sistem");
  sistem.Komut = "sistem_bilgisi";
  k.KomutGitti(kAjan, sistem);
  for (std::size_t i = 0; i < kSinir; ++i) {
    EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, sonuc("a", "ekran", 8))), (Ozet{{{kSayfa}, "ajandan"}})) << i;
  }
  EXPECT_TRUE(k.AjandanGeldi(kAjan, sonuc("a", "ekran", 8)).empty());
  EXPECT_EQ(ozet(k.AjandanGeldi(kAjan, sonuc("a", "sistem"))), (Ozet{{{kSayfa}, "ajandan"}}));
  EXPECT_TRUE(k.AjandanGeldi(kAjan, sonuc("a", "sistem")).empty());

  std::size_t sonuclar = 0;
  for (const auto& [sayfalar, olay] : ozet(k.SayfaGeldi(kGecSayfa))) sonuclar += olay == "ajandan";
  EXPECT_EQ(sonuclar, kSinir + 1);
}

// A close is for an open session only; a waiting request is withdrawn
// without a word to the agent, and its late decision reaches no page.
TEST(KonsolOturumlari, KapatYalnizAcikOturumaGeriCekmeBekleyeneDir) {
  KonsolOturumlari k;
  using D = KonsolOturumlari::KapatDurumu;
  k.IstekGitti(kSayfa, kAjan, istek("a"));
  EXPECT_EQ(k.KapatDenetle(kAjan, "a"), D::Bekliyor);
  EXPECT_EQ(k.KapatDenetle(kBaskaAjan, "a"), D::Yok);
  EXPECT_EQ(ozet(k.GeriCekildi(kAjan, "a")), (Ozet{{{kSayfa}, "istek_geri_cekildi"}}));
  EXPECT_EQ(k.KapatDenetle(kAjan, "a"), D::Yok);
  EXPECT_TRUE(k.AjandanGeldi(kAjan, karar("a", true)).empty());
  EXPECT_EQ(k.AjaninOturumu(kAjan), "");

  // The close that crosses a newer acceptance finds its session gone.
  k.IstekGitti(kSayfa, kAjan, istek("r1"));
  k.AjandanGeldi(kAjan, karar("r1", true));
  EXPECT_EQ(k.KapatDenetle(kAjan, "r1"), D::Acik);
  EXPECT_TRUE(k.GeriCekildi(kAjan, "r1").empty());
  k.IstekGitti(kSayfa, kAjan, istek("r2"));
  k.AjandanGeldi(kAjan, karar("r2", true));
  EXPECT_EQ(k.KapatDenetle(kAjan, "r1"), D::Yok);
  EXPECT_EQ(k.KapatDenetle(kAjan, "r2"), D::Acik);
}
