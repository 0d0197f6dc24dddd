// Errors as values: a text, an optional wrapped cause and an optional identity,
// so a distinguished error is recognised through any wrapping (like Go's errors.Is).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace temel {

// The identity of a distinguished error. Compared by address: declare one
// `inline const HataKimligi` per condition and never copy it.
class HataKimligi {
 public:
  explicit constexpr HataKimligi(std::string_view metin) : metin_(metin) {}
  HataKimligi(const HataKimligi&) = delete;
  HataKimligi& operator=(const HataKimligi&) = delete;

  // The text of the bare distinguished error.
  constexpr std::string_view Metin() const { return metin_; }

 private:
  std::string_view metin_;
};

class Hata {
 public:
  // A plain error with the given text.
  explicit Hata(std::string metin) : metin_(std::move(metin)) {}
  // The distinguished error itself.
  explicit Hata(const HataKimligi& kimlik) : metin_(kimlik.Metin()), kimlik_(&kimlik) {}

  // "onek: <cause's text>", keeping the cause recognisable.
  static Hata Sar(std::string_view onek, Hata neden);
  // A wrapper whose whole text is given by the caller (for "%w: %q" shapes).
  static Hata Sarili(std::string metin, Hata neden);

  const std::string& Metin() const { return metin_; }
  // True when this error or any error it wraps carries `kimlik`.
  bool Is(const HataKimligi& kimlik) const;
  // The wrapped cause, or null.
  const Hata* Neden() const { return neden_.get(); }

 private:
  std::string metin_;
  const HataKimligi* kimlik_ = nullptr;
  std::shared_ptr<const Hata> neden_;
};

// The result of an operation that may fail.
template <class T = void>
using Belki = std::expected<T, Hata>;

inline std::unexpected<Hata> Hatali(Hata h) { return std::unexpected<Hata>(std::move(h)); }
inline std::unexpected<Hata> Hatali(std::string metin) {
  return std::unexpected<Hata>(Hata(std::move(metin)));
}
inline std::unexpected<Hata> Hatali(const HataKimligi& k) { return std::unexpected<Hata>(Hata(k)); }

// A formatted plain error: Hataf("proto geçersiz: {}", n).
template <class... A>
std::unexpected<Hata> Hataf(fmt::format_string<A...> bicim, A&&... a) {
  return Hatali(Hata(fmt::format(bicim, std::forward<A>(a)...)));
}

// Wraps a cause behind a prefix: Sarf(neden, "anahtar: okunamadı").
inline std::unexpected<Hata> Sarf(Hata neden, std::string_view onek) {
  return Hatali(Hata::Sar(onek, std::move(neden)));
}

}  // namespace temel

// Unwraps a Belki<T> or returns its error from the enclosing function.
#define DENE(ifade)                                                  \
  ({                                                                 \
    auto dene_sonuc_ = (ifade);                                      \
    if (!dene_sonuc_) return ::temel::Hatali(std::move(dene_sonuc_).error()); \
    std::move(dene_sonuc_).value();                                  \
  })

// The same for Belki<void>.
#define DENE_V(ifade)                                                \
  do {                                                               \
    auto dene_sonuc_ = (ifade);                                      \
    if (!dene_sonuc_) return ::temel::Hatali(std::move(dene_sonuc_).error()); \
  } while (0)
