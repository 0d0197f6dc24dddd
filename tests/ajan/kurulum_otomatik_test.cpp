// The autostart entry's Exec= value: read back by the Desktop Entry rules it
// gives exactly the installed path, whatever the home directory holds, and a
// real launcher (GLib's gio) starts that file.
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ajan/kurulum.h"
#include "ajan/kurulum_yardimci.h"
#include "temel/tirnak.h"

namespace {

using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Var;
using Kurulum = testler::Kurulum;

// An Exec= value read back by the Desktop Entry rules, in the order a
// launcher applies them: the key file's string escapes, the field code %%,
// then the command line's quoting. The arguments, or nullopt where the value
// breaks a rule (this entry has no other field codes).
std::optional<std::vector<std::string>> ExecCoz(std::string_view deger) {
  std::string dize;
  for (std::size_t i = 0; i < deger.size(); ++i) {
    if (deger[i] != '\\') {
      dize += deger[i];
      continue;
    }
    if (++i == deger.size()) return std::nullopt;
    switch (deger[i]) {
      case 's': dize += ' '; break;
      case 'n': dize += '\n'; break;
      case 't': dize += '\t'; break;
      case 'r': dize += '\r'; break;
      case '\\': dize += '\\'; break;
      default: return std::nullopt;
    }
  }

  std::string komut;
  for (std::size_t i = 0; i < dize.size(); ++i) {
    if (dize[i] != '%') {
      komut += dize[i];
      continue;
    }
    if (++i == dize.size() || dize[i] != '%') return std::nullopt;
    komut += '%';
  }

  constexpr std::string_view kAyrilmis = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> argumanlar;
  std::size_t i = 0;
  while (i < komut.size()) {
    if (komut[i] == ' ') {
      ++i;
      continue;
    }
    std::string arguman;
    if (komut[i] == '"') {
      for (++i;; ++i) {
        if (i == komut.size()) return std::nullopt;  // no closing quote
        if (komut[i] == '"') break;
        if (komut[i] == '\\') {
          if (++i == komut.size() || std::string_view("\"`$\\").find(komut[i]) == std::string_view::npos) {
            return std::nullopt;
          }
        } else if (komut[i] == '`' || komut[i] == '$') {
          return std::nullopt;  // must be escaped inside the quotes
        }
        arguman += komut[i];
      }
      ++i;
      if (i < komut.size() && komut[i] != ' ') return std::nullopt;
    } else {
      for (; i < komut.size() && komut[i] != ' '; ++i) {
        if (kAyrilmis.find(komut[i]) != std::string_view::npos) return std::nullopt;  // must be quoted
        arguman += komut[i];
      }
    }
    argumanlar.push_back(std::move(arguman));
  }
  return argumanlar;
}

// The value of the Exec= line of an entry.
std::string ExecSatiri(const std::string& kayit) {
  const auto bas = kayit.find("\nExec=");
  if (bas == std::string::npos) return {};
  const auto son = kayit.find('\n', bas + 1);
  return kayit.substr(bas + 6, son - bas - 6);
}

using Argumanlar = std::optional<std::vector<std::string>>;

TEST(ExecCoz, KurallariUygular) {
  EXPECT_EQ(ExecCoz(R"("/a b/c")"), Argumanlar({"/a b/c"}));
  EXPECT_EQ(ExecCoz(R"(/a/c --x)"), Argumanlar({"/a/c", "--x"}));
  EXPECT_EQ(ExecCoz(R"("/a\\"b\\$\\`\\\\c%%")"), Argumanlar({"/a\"b$`\\c%"}));
  EXPECT_EQ(ExecCoz(R"(/a\sb)"), Argumanlar({"/a", "b"})) << "an escaped space still splits";
  EXPECT_EQ(ExecCoz(R"(/a b)"), Argumanlar({"/a", "b"}));
  EXPECT_EQ(ExecCoz(R"(/o'b)"), std::nullopt);
  EXPECT_EQ(ExecCoz(R"("/a$b")"), std::nullopt);
  EXPECT_EQ(ExecCoz(R"("/a%d")"), std::nullopt);
  EXPECT_EQ(ExecCoz(R"("/a\"b")"), std::nullopt) << "not a key file escape";
  EXPECT_EQ(ExecCoz(R"("/a)"), std::nullopt);
}

// Paths with every character the rules reserve; the value is one argument
// that reads back to the path.
TEST(ExecDegeri, OkununcaAyniYolu) {
  const std::string yollar[] = {
      "/home/düz/.local/bin/uzak-destek",
      "/home/Ad Soyad/.local/bin/uzak-destek",
      "/home/o'brien/x",
      "/home/yüzde%d/x",
      "/home/%%/x",
      "/home/ters\\bölü/x",
      "/home/çift\"tırnak/x",
      "/home/dolar$HOME/x",
      "/home/ters`tik`/x",
      "/home/hepsi ;&|<>*?#()~ ' \" \\ $ ` %/x",
  };
  for (const std::string& yol : yollar) {
    auto deger = ajan::execDegeri(yol);
    ASSERT_TRUE(deger.has_value()) << yol << ": " << deger.error().Metin();
    EXPECT_EQ(ExecCoz(*deger), Argumanlar({yol})) << *deger;
    auto kayit = ajan::otomatikBaslatKaydi(yol);
    ASSERT_TRUE(kayit.has_value());
    EXPECT_EQ(ExecSatiri(*kayit), *deger);
  }
}

TEST(ExecDegeri, YazilamayanYolReddedilir) {
  struct Ornek {
    std::string yol, neden;
  };
  const Ornek ornekler[] = {
      {"ev/.local/bin/uzak-destek", "yol mutlak değil"},
      {"", "yol mutlak değil"},
      {"/home/sat\nır/x", "yol denetim karakteri içeriyor"},
      {"/home/sat\rır/x", "yol denetim karakteri içeriyor"},
      {"/home/sek\tme/x", "yol denetim karakteri içeriyor"},
      {"/home/sil\x7f/x", "yol denetim karakteri içeriyor"},
      {"/home/bozuk\xff/x", "yol UTF-8 değil"},
  };
  for (const auto& o : ornekler) {
    auto deger = ajan::execDegeri(o.yol);
    ASSERT_FALSE(deger.has_value()) << o.yol;
    EXPECT_EQ(deger.error().Metin(), o.neden + ": " + temel::Tirnakla(o.yol));
    EXPECT_FALSE(ajan::otomatikBaslatKaydi(o.yol).has_value());
  }
}

// The real installation in homes whose names need quoting.
TEST_F(Kurulum, EvDizinindekiOzelKarakterler) {
  const std::string adlar[] = {
      "Ad Soyad", "o'brien", "yüzde%d", "ters\\bölü", "çift\"tırnak", "dolar$HOME", "ters`tik`",
      "hepsi %% ' \" \\ $ ` ;&|<>*?#()~ x",
  };
  for (const std::string& ad : adlar) {
    SCOPED_TRACE(ad);
    evDegistir(kok / ad);
    ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
    const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
    ASSERT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, testler::kIstem + ozet(false, true));
    kopyaAyni();
    const std::string kayitMetni = DosyaIcerigi(kayit);
    EXPECT_EQ(ExecCoz(ExecSatiri(kayitMetni)), Argumanlar({kurulan})) << kayitMetni;
  }
}

// A home whose name cannot go into an entry: the copy is done, but no entry
// is written and the installation does not report success.
TEST_F(Kurulum, YazilamayanEvDizinindeOtomatikBaslatmaYok) {
  struct Ornek {
    std::string ad, neden;
  };
  const Ornek ornekler[] = {
      {"sat\nır", "yol denetim karakteri içeriyor"},
      {"sek\tme", "yol denetim karakteri içeriyor"},
      {"bozuk\xff", "yol UTF-8 değil"},
  };
  for (const auto& o : ornekler) {
    SCOPED_TRACE(o.ad);
    evDegistir(kok / o.ad);
    ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
    const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
    EXPECT_EQ(s.durum, 1);
    EXPECT_EQ(s.cikti, testler::kIstem);
    hataSatiri(s.hata, "kurulum başarısız", "otomatik başlatma kurulamadı: " + o.neden + ": " + temel::Tirnakla(kurulan));
    EXPECT_FALSE(Var(kayit));
    EXPECT_TRUE(testler::AyniIcerik(kurulan, testler::kProgram)) << "the steps before stay done";
  }
}

// One real start of the entry by GLib's launcher, in a session bus of its
// own as a desktop session has. A small program put in place of the
// installed copy writes the path it was started as.
TEST_F(Kurulum, GioKaydiBaslatir) {
  evDegistir(kok / "gio ev 'tek' \"çift\" $dolar \\ters `tik`");
  ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
  const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;

  const std::string isaret = kok / "isaret";
  DosyaYaz(kurulan, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" > '" + isaret + ".yarim' && mv '" + isaret +
                        ".yarim' '" + isaret + "'\n");
  ASSERT_EQ(::chmod(kurulan.c_str(), 0755), 0);

  const auto gio = testler::Calistir("/usr/bin/dbus-run-session", {"--", "gio", "launch", kayit},
                                     testler::ayar({"HOME=" + ev}, kok.yol()), "");
  EXPECT_EQ(gio.durum, 0) << gio.hata;
  const auto son = std::chrono::steady_clock::now() + testler::kBeklemeSiniri;
  while (!Var(isaret) && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(testler::kYoklamaAraligi);
  }
  EXPECT_EQ(DosyaIcerigi(isaret), kurulan + "\n0\n") << "started as the installed path, with no arguments";
}

}  // namespace
