// Judging a server's certificate after a handshake that accepted any: the
// chain against the system's roots, the host name and the validity period.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

namespace komut {

struct X509Silici {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Silici>;

// True when `sertifika` is valid for `host` (one trailing dot removed): an IP
// address against its IP entries, a name against its DNS entries without
// regard to case, "*." standing for exactly one whole left-most label, the
// subject's common name never consulted.
bool hostnameEslesir(X509* sertifika, std::string_view host);

struct SertifikaBulgusu {
  bool YaprakVar = false;
  bool Gecerli = false;       // chain, name, validity period, server-auth usage
  bool SuresiDolmus = false;  // the leaf expired before the judgement's time
  bool AdEslesir = false;     // hostnameEslesir of the leaf
  std::int64_t GunKaldi = 0;  // whole days until the leaf expires, negative after
};

// Judges the chain the server presented (leaf first) for `host` at `an`.
// The roots are the system's, as OpenSSL finds them (SSL_CERT_FILE,
// SSL_CERT_DIR); reads certificate files, so it blocks.
SertifikaBulgusu sertifikaDenetle(const std::vector<X509Ptr>& zincir, std::string_view host,
                                  std::chrono::system_clock::time_point an);

}  // namespace komut
