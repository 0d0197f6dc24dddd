#include "gelistirme_relay/relay/imza_dogrulama.h"

#include <memory>

#include <openssl/evp.h>

namespace gelistirme {

namespace {
constexpr std::size_t kGenelBoyu = 32;
constexpr std::size_t kImzaBoyu = 64;
}  // namespace

bool ImzaDogru(std::span<const std::uint8_t> genel, std::span<const std::uint8_t> mesaj,
               std::span<const std::uint8_t> imza) {
  if (genel.size() != kGenelBoyu || imza.size() != kImzaBoyu) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> anahtar(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, genel.data(), genel.size()), EVP_PKEY_free);
  if (!anahtar) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, anahtar.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), imza.data(), imza.size(), mesaj.data(), mesaj.size()) == 1;
}

}  // namespace gelistirme
