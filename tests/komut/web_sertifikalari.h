// The certificates of the web diagnosis tests, made once per process by a
// test CA (tests/ortak/test_ca.h) that SSL_CERT_FILE names (call before any
// thread starts).
#pragma once

#include <filesystem>

#include "gelistirme_relay/relay/sertifika.h"

namespace komuttest {

struct WebSertifikalari {
  std::filesystem::path Dizin;
  std::filesystem::path Ca;
  gelistirme::PemDosyalari Site;            // site.test and alti.test, by the CA
  gelistirme::PemDosyalari AraSertifikali;  // site.test by an intermediate; the file holds both
  gelistirme::PemDosyalari Joker;           // *.joker.test
  gelistirme::PemDosyalari IpSan;           // IP entry 198.51.100.1
  gelistirme::PemDosyalari BaskaAd;         // baska.test
  gelistirme::PemDosyalari SuresiDolmus;    // site.test, expired 30 days ago
  gelistirme::PemDosyalari YeniDolmus;      // site.test, expired 6 hours ago
  gelistirme::PemDosyalari KendindenImzali; // site.test, signed by itself
  gelistirme::PemDosyalari YalnizCn;        // CN site.test, no subject alternative name

  static const WebSertifikalari& Hazirla();
};

}  // namespace komuttest
