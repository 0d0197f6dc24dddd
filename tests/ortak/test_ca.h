// A certificate authority of the tests' own (by the development relay's
// maker), in a temporary directory that goes with the value (GeciciDizin): the
// certificates it makes lie there as PEM files, and Guven points
// SSL_CERT_FILE at it. Without its certificates nothing of a TLS test can
// run, so a failure to make one fails the test and stops the process.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gelistirme_relay/relay/sertifika.h"
#include "ortak/gecici_dizin.h"

namespace testler {

class TestCa {
 public:
  // The CA "`ortakAd`", written as ca.crt and ca.key under a fresh directory.
  explicit TestCa(const std::string& ortakAd)
      : cift_(Uret({.OrtakAd = ortakAd, .DnsAdlari = {}, .IpAdresleri = {}, .Ca = true}, nullptr)),
        sertifika_(Yaz("ca", cift_).Sertifika) {}
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::filesystem::path& Dizin() const { return dizin_.Yol(); }
  // The CA's certificate file, what SSL_CERT_FILE names.
  const std::filesystem::path& Sertifika() const { return sertifika_; }
  const gelistirme::PemCifti& Cift() const { return cift_; }

  // A key and certificate for `istek`, signed by `imzalayan` (null: by itself).
  static gelistirme::PemCifti Uret(const gelistirme::SertifikaIstegi& istek,
                                   const gelistirme::PemCifti* imzalayan) {
    auto cift = gelistirme::SertifikaUret(istek, imzalayan);
    if (!cift) {
      ADD_FAILURE() << cift.error().Metin();
      std::abort();
    }
    return *cift;
  }
  // Writes `cift` as `ad`.crt and `ad`.key in the directory.
  gelistirme::PemDosyalari Yaz(const std::string& ad, const gelistirme::PemCifti& cift) const {
    auto dosyalar = gelistirme::PemYaz(dizin_.Yol(), ad, cift);
    if (!dosyalar) {
      ADD_FAILURE() << dosyalar.error().Metin();
      std::abort();
    }
    return *dosyalar;
  }
  // A certificate for `istek` signed by this CA, written as `ad`.
  gelistirme::PemDosyalari Imzala(const std::string& ad, const gelistirme::SertifikaIstegi& istek) const {
    return Yaz(ad, Uret(istek, &cift_));
  }

  // Trusts this CA alone: SSL_CERT_FILE names it and SSL_CERT_DIR goes.
  // It changes the environment: call it before any thread starts.
  void Guven() const {
    ::setenv("SSL_CERT_FILE", sertifika_.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
  }

 private:
  GeciciDizin dizin_;
  gelistirme::PemCifti cift_;
  std::filesystem::path sertifika_;
};

}  // namespace testler
