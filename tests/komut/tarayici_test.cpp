#include "komut/tarayici.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "gecici_dizin.h"

namespace {

using komuttest::GeciciDizin;

constexpr const char* kConfig = ".config/mimeapps.list";
constexpr const char* kLocal = ".local/share/applications/mimeapps.list";

// Sets HOME for the test's duration.
class EvDizini {
 public:
  explicit EvDizini(const char* yol) {
    if (const char* e = std::getenv("HOME")) eski_ = e;
    yol ? ::setenv("HOME", yol, 1) : ::unsetenv("HOME");
  }
  ~EvDizini() { eski_ ? ::setenv("HOME", eski_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  std::optional<std::string> eski_;
};

TEST(Tarayici, AdTablosu) {
  const struct {
    std::string isleyici, ad;
  } durumlar[] = {
      {"firefox.desktop", "Mozilla Firefox"},
      {"firefox-esr.desktop", "Mozilla Firefox"},
      {"Firefox.Desktop", "Mozilla Firefox"},
      {"google-chrome.desktop", "Google Chrome"},
      {"chromium.desktop", "Chromium"},
      {"chromium-browser.desktop", "Chromium"},
      {"microsoft-edge.desktop", "Microsoft Edge"},
      {"edge-chrome.desktop", "Google Chrome"},
      {"brave-browser.desktop", "Brave"},
      {"opera.desktop", "Opera"},
      {"yandex-browser.desktop", "Yandex"},
      {"org.gnome.Epiphany.desktop", ""},
      {"", ""},
  };
  for (const auto& d : durumlar) EXPECT_EQ(komut::tarayiciAdiDesktop(d.isleyici), d.ad) << d.isleyici;
}

TEST(Tarayici, HttpsIsleyicisi) {
  const struct {
    std::string icerik, isleyici;
  } durumlar[] = {
      {"[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n", "firefox.desktop"},
      {"x-scheme-handler/https=opera.desktop;firefox.desktop;\n", "opera.desktop"},
      {"  x-scheme-handler/https= brave.desktop \t\n", "brave.desktop"},
      {"[Added Associations]\nx-scheme-handler/https=a.desktop\n[Default Applications]\nx-scheme-handler/https=b.desktop\n",
       "a.desktop"},
      {"x-scheme-handler/https=\nx-scheme-handler/https=firefox.desktop\n", ""},
      {"x-scheme-handler/http=firefox.desktop\n", ""},
      {"x-scheme-handler/https =firefox.desktop\n", ""},
      {"X-Scheme-Handler/https=firefox.desktop\n", ""},
      {"x-scheme-handler/https=firefox.desktop\r\n", "firefox.desktop"},
      {"x-scheme-handler/https=firefox.desktop", "firefox.desktop"},
      {std::string(70 * 1024, 'x') + "\nx-scheme-handler/https=firefox.desktop\n", ""},
      {std::string(1000, 'x') + "\nx-scheme-handler/https=firefox.desktop\n", "firefox.desktop"},
  };
  GeciciDizin dizin;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.icerik.substr(0, 80));
    EXPECT_EQ(komut::httpsIsleyici(dizin.Yaz("mimeapps.list", d.icerik).string()), d.isleyici);
  }
  EXPECT_EQ(komut::httpsIsleyici((dizin.Yol() / "yok").string()), "");
}

TEST(Tarayici, VarsayilanDosyaSirasi) {
  const struct {
    std::optional<std::string> config, local;
    std::string ad;
  } durumlar[] = {
      {std::nullopt, std::nullopt, ""},
      {"x-scheme-handler/https=firefox.desktop;\n", std::nullopt, "Mozilla Firefox"},
      {std::nullopt, "x-scheme-handler/https=brave-browser.desktop\n", "Brave"},
      {"x-scheme-handler/https=firefox.desktop\n", "x-scheme-handler/https=brave-browser.desktop\n", "Mozilla Firefox"},
      {"x-scheme-handler/https=epiphany.desktop\n", "x-scheme-handler/https=brave-browser.desktop\n", "Brave"},
      {"x-scheme-handler/https=\n", "x-scheme-handler/https=opera.desktop\n", "Opera"},
      {"x-scheme-handler/https=epiphany.desktop\n", "x-scheme-handler/https=foo.desktop\n", ""},
  };
  for (const auto& d : durumlar) {
    GeciciDizin ev;
    if (d.config) ev.Yaz(kConfig, *d.config);
    if (d.local) ev.Yaz(kLocal, *d.local);
    EvDizini h(ev.Yol().c_str());
    EXPECT_EQ(komut::varsayilanTarayici(), d.ad) << d.config.value_or("-") << " / " << d.local.value_or("-");
  }
  {
    EvDizini h(nullptr);
    EXPECT_EQ(komut::varsayilanTarayici(), "");
  }
  {
    EvDizini h("");
    EXPECT_EQ(komut::varsayilanTarayici(), "");
  }
}

}  // namespace
