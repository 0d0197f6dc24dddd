// X.509 certificates for development and tests: a small CA, server
// certificates it signs, and self-signed ones, all P-256 and PEM.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "temel/hata.h"

namespace gelistirme {

// A certificate and its private key, both PEM.
struct PemCifti {
  std::string Sertifika;
  std::string Anahtar;
};

struct SertifikaIstegi {
  std::string OrtakAd;                  // subject CN
  std::vector<std::string> DnsAdlari;   // subjectAltName DNS entries
  std::vector<std::string> IpAdresleri; // subjectAltName IP entries
  bool Ca = false;                      // may sign other certificates
  std::chrono::hours Gecerlilik{24 * 30};
  std::chrono::seconds Kaydirma{0};     // moves the whole validity period (negative: into the past)
};

// Makes a key and a certificate for `istek`, signed by `imzalayan` or, when
// that is null, by itself.
temel::Belki<PemCifti> SertifikaUret(const SertifikaIstegi& istek, const PemCifti* imzalayan = nullptr);

struct PemDosyalari {
  std::filesystem::path Sertifika;
  std::filesystem::path Anahtar;
};

// Writes `<ad>.crt` (0644) and `<ad>.key` (0600) into `dizin`.
temel::Belki<PemDosyalari> PemYaz(const std::filesystem::path& dizin, const std::string& ad, const PemCifti& cift);

// A self-signed server certificate for `host` (also valid for localhost,
// 127.0.0.1 and ::1), written as relay.crt and relay.key into `dizin`.
// Trusting relay.crt (SSL_CERT_FILE) lets an agent verify the relay.
temel::Belki<PemDosyalari> KendindenImzaliUret(const std::filesystem::path& dizin, const std::string& host);

}  // namespace gelistirme
