// Where the relay's certificate chain is checked against: the system's roots.
#pragma once

#include <openssl/ssl.h>

#include "temel/hata.h"

namespace baglanti {

// Gives `tls` the system's roots. A bundle named by SSL_CERT_FILE is read
// whole, as OpenSSL always does. Otherwise, when the certificate directory
// (SSL_CERT_DIR, else OpenSSL's own) holds hashed names, as
// update-ca-certificates leaves /etc/ssl/certs, only that directory is
// searched: a root is read when a chain asks for it, and the agent does not
// carry the whole bundle (some 800 kB) in memory for as long as it is
// connected. A directory without hashed names falls back to the bundle.
temel::Belki<> KokleriYukle(SSL_CTX* tls);

}  // namespace baglanti
