#include "anahtar/silme.h"

#include <openssl/crypto.h>

namespace anahtar {

void Sil(std::string& metin) { OPENSSL_cleanse(metin.data(), metin.capacity()); }

void Sil(std::vector<std::uint8_t>& bayt) { OPENSSL_cleanse(bayt.data(), bayt.capacity()); }

}  // namespace anahtar
