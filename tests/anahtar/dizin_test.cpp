/*
 * Checks the default directory against the environment alone: each case sets XDG_CONFIG_HOME and
 * HOME, calls VarsayilanDizin, which takes no arguments, and compares the path or error text it
 * returns.
 */
#include "anahtar/dizin.h"

#include <gtest/gtest.h>

#include <optional>

#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"

namespace {

struct DizinOrnegi {
  std::optional<std::string> xdg;
  std::optional<std::string> ev;
  std::string beklenen;  // the directory, or the error's text after "!"
};

TEST(VarsayilanDizin, OrtamaGoreBelirlenir) {
  // An empty XDG_CONFIG_HOME counts as absent, so "" with "/home/u" falls back to
  // /home/u/.config/tervan-uzak, while a relative one is accepted even without HOME.
  const DizinOrnegi ornekler[] = {
      {"/x/cfg", "/home/u", "/x/cfg/tervan-uzak"},
      {"/x//cfg/./a/../", "/home/u", "/x/cfg/tervan-uzak"},
      {"rel/cfg", std::nullopt, "rel/cfg/tervan-uzak"},
      {"../cfg", std::nullopt, "../cfg/tervan-uzak"},
      {"", "/home/u", "/home/u/.config/tervan-uzak"},
      {std::nullopt, "/home/u/", "/home/u/.config/tervan-uzak"},
      {std::nullopt, "/home//u/./x/..", "/home/u/.config/tervan-uzak"},
      {"", std::nullopt, "!$HOME is not defined"},
      {std::nullopt, std::nullopt, "!$HOME is not defined"},
      {std::nullopt, "", "!$HOME is not defined"},
  };
  for (const auto& o : ornekler) {
    testler::OrtamDegiskeni xdg("XDG_CONFIG_HOME", o.xdg);
    testler::OrtamDegiskeni ev("HOME", o.ev);
    auto d = anahtar::VarsayilanDizin();
    const std::string durum = o.xdg.value_or("<yok>") + " / " + o.ev.value_or("<yok>");
    // The mark is cut off before comparing: "!$HOME is not defined" expects "$HOME is not
    // defined".
    if (o.beklenen.starts_with("!")) {
      ASSERT_FALSE(d.has_value()) << durum;
      EXPECT_EQ(d.error().Metin(), o.beklenen.substr(1)) << durum;
    } else {
      ASSERT_TRUE(d.has_value()) << durum << ": " << d.error().Metin();
      EXPECT_EQ(*d, o.beklenen) << durum;
    }
  }
}

TEST(VarsayilanDizin, DiziniOlusturmaz) {
  testler::GeciciDizin kok;
  // HOME is left as it is, since a non-empty XDG_CONFIG_HOME wins over it.
  testler::OrtamDegiskeni xdg("XDG_CONFIG_HOME", kok / "cfg");
  auto d = anahtar::VarsayilanDizin();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(*d, kok / "cfg/tervan-uzak");
  // Looks at the parent, so creating even part of the path fails the test.
  EXPECT_FALSE(testler::Var(kok / "cfg"));
}

}  // namespace
