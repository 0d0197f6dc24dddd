// Where the relay's certificate chain is checked against: the system's roots.
#pragma once

#include <openssl/ssl.h>

#include "temel/hata.h"

namespace baglanti {

// Gives `tls` the system's roots, as OpenSSL's default verify paths do: the
// bundle (SSL_CERT_FILE, else OpenSSL's own) and the certificate directories
// (SSL_CERT_DIR, else OpenSSL's own), both. Two refinements:
//  - a hashed directory is searched when a chain asks for a root, and a
//    bundle that update-ca-certificates wrote into that same directory
//    (/etc/ssl/certs/ca-certificates.crt) is not read as well: it holds the
//    same roots, and would keep some 800 kB of parsed certificates on the
//    heap for as long as the agent is connected;
//  - when OpenSSL's own places hold nothing (a build for another layout) and
//    neither variable is set, the well-known places of the major
//    distributions are used (/etc/pki/tls, /etc/ssl/cert.pem, …).
temel::Belki<> KokleriYukle(SSL_CTX* tls);

}  // namespace baglanti
