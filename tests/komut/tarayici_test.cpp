/*
 * Checks how the default browser's name is found from the desktop's association files.
 * httpsIsleyici takes the https handler out of one file, tarayiciAdiDesktop maps a handler to a
 * display name, and varsayilanTarayici joins the two over the files below HOME. The tests write
 * those files into a temporary home and point HOME at it with EvDizini. HOME belongs to the whole
 * process, so these tests must not run side by side in one process.
 */
#include "komut/ag/tarayici.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ortak/gecici_dizin.h"

namespace {

using testler::GeciciDizin;

// Both paths are relative to HOME, and this one is asked first.
constexpr const char* kConfig = ".config/mimeapps.list";
constexpr const char* kLocal = ".local/share/applications/mimeapps.list";

// Sets HOME for the test's duration.
class EvDizini {
 public:
  // The old value is copied into a string, because setenv may invalidate the pointer getenv
  // returned. A null `yol` unsets HOME, which is a different case from setting it to "".
  explicit EvDizini(const char* yol) {
    if (const char* e = std::getenv("HOME")) eski_ = e;
    yol ? ::setenv("HOME", yol, 1) : ::unsetenv("HOME");
  }
  // Unsets HOME again if it was unset before, rather than leaving it empty.
  ~EvDizini() { eski_ ? ::setenv("HOME", eski_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  std::optional<std::string> eski_;
};

// Matching ignores case and looks inside the name. "edge-chrome.desktop" contains two known words
// and gives Google Chrome, so the order of the checks matters. An unknown handler gives an empty
// name.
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

// The first line with the exact key decides, whatever section it stands in and even when its value
// is empty. The key is case-sensitive and takes no space before "="; blanks and \r around the
// value are dropped. A 1000-byte line is skipped, but one of 70 KiB ends with no handler found.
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
    // Keeps the 70 KiB row from flooding the failure message.
    SCOPED_TRACE(d.icerik.substr(0, 80));
    EXPECT_EQ(komut::httpsIsleyici(dizin.Yaz("mimeapps.list", d.icerik).string()), d.isleyici);
  }
  EXPECT_EQ(komut::httpsIsleyici((dizin.Yol() / "yok").string()), "");
}

// The second file is asked whenever the first yields no name, not just when it is missing: an
// unknown "epiphany.desktop" or an empty value also falls through.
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
    // Declared after `ev`, so HOME is restored before the directory it names is removed.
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

// Association files that are not plain files, or too big, are passed over
// at once: a FIFO without a writer, a device that never ends, a file whose
// https line lies beyond the first mebibyte. The second file then decides.
TEST(Tarayici, DosyaOlmayanlarBeklemeden) {
  namespace fs = std::filesystem;
  const auto fifo = [](const fs::path& yol) {
    fs::create_directories(yol.parent_path());
    // ASSERT returns from the lambda alone, so the test itself would go on.
    ASSERT_EQ(::mkfifo(yol.c_str(), 0644), 0);
  };
  const auto aygit = [](const fs::path& yol) {
    fs::create_directories(yol.parent_path());
    fs::create_symlink("/dev/zero", yol);
  };
  const auto buyuk = [](const fs::path& yol) {
    fs::create_directories(yol.parent_path());
    std::string icerik;
    while (icerik.size() <= (1u << 20)) icerik += "[Added Associations]\ntext/plain=gedit.desktop;\n";
    icerik += "x-scheme-handler/https=chromium.desktop\n";
    const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, icerik.data(), icerik.size()), static_cast<ssize_t>(icerik.size()));
    ::close(fd);
  };
  const struct {
    const char* ad;
    // A plain function pointer; the unary plus in the table converts the captureless lambdas to
    // it.
    void (*hazirla)(const fs::path&);
  } durumlar[] = {{"fifo", +fifo}, {"/dev/zero", +aygit}, {"1 MiB üstü", +buyuk}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    GeciciDizin ev;
    d.hazirla(ev.Yol() / kConfig);
    ev.Yaz(kLocal, "x-scheme-handler/https=firefox.desktop\n");
    EvDizini h(ev.Yol().c_str());
    // On a thread of its own, so a blocked open fails the test instead of hanging it.
    auto vaat = std::make_shared<std::promise<std::string>>();
    auto ad = vaat->get_future();
    // The thread owns a share of the promise, so a detached thread that is still blocked does not
    // touch freed memory after the test has failed. A future from a promise does not wait in its
    // destructor, unlike one from std::async.
    std::thread([vaat] { vaat->set_value(komut::varsayilanTarayici()); }).detach();
    // Has to come before get(), which would wait without a limit.
    ASSERT_EQ(ad.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(ad.get(), "Mozilla Firefox");
    // Called directly: the check above has already shown that these files do not block.
    EXPECT_EQ(komut::httpsIsleyici((ev.Yol() / kConfig).string()), "");
  }
}

}  // namespace
