// Running the executor in tests: a coroutine to its end on a fresh
// io_context (tests/ortak/esyordam.h), and the check that a result packs and
// unpacks as a valid sonuc.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "komut/yurutucu.h"
#include "ortak/esyordam.h"
#include "protokol/mesaj.h"

namespace komuttest {

using testler::Calistir;

inline protokol::Komut KomutYap(std::string ad, protokol::json::Nesne parametreler = {}) {
  protokol::Komut k;
  k.OturumID = "oturum-1";
  k.KomutID = "komut-7";
  k.Komut = std::move(ad);
  k.Parametreler = std::move(parametreler);
  return k;
}

// Fails the test unless `sonuc` packs, unpacks as a sonuc and passes the field rules.
inline void PaketlenirOlmali(const protokol::Sonuc& sonuc) {
  auto paket = protokol::Paketle(&sonuc);
  ASSERT_TRUE(paket) << paket.error().Metin();
  auto geri = protokol::Coz(*paket);
  ASSERT_TRUE(geri) << geri.error().Metin() << "\n" << *paket;
  EXPECT_TRUE(sonuc.Dogrula()) << *paket;
}

inline std::vector<protokol::Sonuc> Yurut(const komut::YurutucuPtr& y, protokol::Komut k,
                                          temel::BaglamPtr baglam = temel::Baglam::Kok()) {
  auto sonuclar = Calistir(y->Yurut(std::move(baglam), std::move(k)));
  for (const auto& s : sonuclar) PaketlenirOlmali(s);
  return sonuclar;
}

// How many file descriptors the process holds now.
inline int AcikTanimlayicilar() {
  int n = 0;
  for ([[maybe_unused]] const auto& g : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace komuttest
