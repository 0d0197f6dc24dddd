#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "komut/dosya_okuma.h"
#include "ortak/gecici_dizin.h"

namespace {

// Only a regular file is read; a link as the last component is followed
// only where the caller lets it be.
TEST(DosyaOku, YalnizDuzenliDosyaVeIstenirseBag) {
  testler::GeciciDizin dizin;
  const auto dosya = dizin.Yaz("dosya", "icerik");
  const auto bag = dizin.Yol() / "bag";
  std::filesystem::create_symlink(dosya, bag);
  const auto alt = dizin.Yol() / "alt";
  std::filesystem::create_directory(alt);
  const struct {
    std::filesystem::path yol;
    komut::SonBag bag;
    std::optional<std::string> icerik;
  } durumlar[] = {
      {dosya, komut::SonBag::Izlenmez, "icerik"},
      {bag, komut::SonBag::Izlenir, "icerik"},
      {bag, komut::SonBag::Izlenmez, std::nullopt},
      {alt, komut::SonBag::Izlenir, std::nullopt},
      {dizin.Yol() / "yok", komut::SonBag::Izlenir, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol.string());
    EXPECT_EQ(komut::dosyaOku(d.yol.string(), 100, d.bag), d.icerik);
  }
}

}  // namespace
