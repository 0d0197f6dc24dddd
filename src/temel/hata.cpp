#include "temel/hata.h"

namespace temel {

Hata Hata::Sar(std::string_view onek, Hata neden) {
  std::string metin;
  metin.reserve(onek.size() + 2 + neden.metin_.size());
  metin.append(onek).append(": ").append(neden.metin_);
  return Sarili(std::move(metin), std::move(neden));
}

Hata Hata::Sarili(std::string metin, Hata neden) {
  Hata h(std::move(metin));
  h.neden_ = std::make_shared<const Hata>(std::move(neden));
  return h;
}

bool Hata::Is(const HataKimligi& kimlik) const {
  for (const Hata* h = this; h != nullptr; h = h->neden_.get()) {
    if (h->kimlik_ == &kimlik) return true;
  }
  return false;
}

}  // namespace temel
