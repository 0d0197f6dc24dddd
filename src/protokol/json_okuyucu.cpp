#include "protokol/json_okuyucu.h"

#include <array>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "protokol/json_tarama.h"
#include "protokol/metin_kurallari.h"
#include "temel/utf8.h"

namespace protokol::json {
namespace {

int hexDegeri(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character as Go's scanner quotes it in its errors.
std::string karakterAdi(unsigned char c) {
  switch (c) {
    case '\'': return "'\\''";
    case '\a': return "'\\a'";
    case '\b': return "'\\b'";
    case '\f': return "'\\f'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\v': return "'\\v'";
    case '\\': return "'\\\\'";
    default:
      if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
      return fmt::format("'\\x{:02x}'", c);
  }
}

// The JSON kind whose value starts with c, as kind errors name it.
std::string_view turAdi(char c) {
  switch (c) {
    case '"': return "string";
    case 't':
    case 'f': return "bool";
    case 'n': return "null";
    case '[': return "array";
    case '{': return "object";
    default: return "number";
  }
}

char asciiBuyuk(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); }

const Alan* alanBul(std::span<const Alan> alanlar, std::string_view anahtar) {
  for (const Alan& a : alanlar) {
    if (a.anahtar == anahtar) return &a;
  }
  for (const Alan& a : alanlar) {
    if (AnahtarEslesir(anahtar, a.anahtar)) return &a;
  }
  return nullptr;
}

class Ayristirici {
 public:
  Ayristirici(std::string_view metin, std::string_view kayit)
      : p_(metin.data()), son_(metin.data() + metin.size()), kayit_(kayit) {}
  Ayristirici(const Ayristirici&) = delete;
  Ayristirici& operator=(const Ayristirici&) = delete;

  // The whole text as one object read into the fields.
  temel::Belki<> Kayit(std::span<const Alan> alanlar) {
    if (kayitOku(alanlar)) bitir();
    return sonuc();
  }

  // The whole text as one value of any kind.
  temel::Belki<Deger> HerDeger() {
    Deger d;
    if (deger(&d, 0)) bitir();
    DENE_V(sonuc());
    return d;
  }

 private:
  struct Cerceve {
    Deger* kap;  // null while skipping
    bool nesne;
  };

  // Only whitespace may follow the value.
  void bitir() {
    bosluk();
    if (p_ != son_) beklenmeyen("after top-level value");
  }

  temel::Belki<> sonuc() {
    if (sozdizim_) return temel::Hatali(std::move(*sozdizim_));
    if (tur_) return temel::Hatali(std::move(*tur_));
    return {};
  }

  void bosluk() {
    while (p_ < son_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool hata(std::string metin) {
    sozdizim_ = std::move(metin);
    return false;
  }
  bool sonaErdi() { return hata("unexpected end of JSON input"); }
  // The byte at p_ (or the end) is not allowed here.
  bool beklenmeyen(std::string_view baglam) {
    if (p_ >= son_) return sonaErdi();
    return hata(fmt::format("invalid character {} {}", karakterAdi(static_cast<unsigned char>(*p_)), baglam));
  }

  // Only the first kind error is kept; reading goes on, so that a later
  // syntax error still wins.
  void turHatasi(std::string_view ne, std::string_view tur) {
    if (tur_) return;
    if (alan_.empty()) {
      tur_ = fmt::format("json: cannot unmarshal {} into value of type {}", ne, tur);
    } else {
      tur_ = fmt::format("json: cannot unmarshal {} into field {}.{} of type {}", ne, kayit_, alan_, tur);
    }
  }

  // A value of the wrong kind: checked and skipped, then reported.
  bool yanlisTur(std::string_view tur, std::size_t derinlik) {
    const std::string_view ne = turAdi(*p_);
    if (!deger(nullptr, derinlik)) return false;
    turHatasi(ne, tur);
    return true;
  }

  bool kelime(std::string_view k) {
    for (std::size_t i = 1; i < k.size(); ++i) {
      if (p_ + i >= son_) return sonaErdi();
      if (p_[i] != k[i]) {
        p_ += i;
        return hata(fmt::format("invalid character {} in literal {} (expecting '{}')",
                                karakterAdi(static_cast<unsigned char>(*p_)), k, k[i]));
      }
    }
    p_ += k.size();
    return true;
  }

  // A number literal in JSON's grammar; `lit` receives its text.
  bool sayi(std::string_view& lit) {
    const char* bas = p_;
    if (*p_ == '-') {
      ++p_;
      if (p_ >= son_) return sonaErdi();
      if (!AsciiRakam(*p_)) return beklenmeyen("in numeric literal");
    }
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < son_ && AsciiRakam(*p_)) ++p_;
    }
    if (p_ < son_ && *p_ == '.') {
      ++p_;
      if (p_ >= son_) return sonaErdi();
      if (!AsciiRakam(*p_)) return beklenmeyen("after decimal point in numeric literal");
      while (p_ < son_ && AsciiRakam(*p_)) ++p_;
    }
    if (p_ < son_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < son_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= son_) return sonaErdi();
      if (!AsciiRakam(*p_)) return beklenmeyen("in exponent of numeric literal");
      while (p_ < son_ && AsciiRakam(*p_)) ++p_;
    }
    lit = std::string_view(bas, static_cast<std::size_t>(p_ - bas));
    return true;
  }

  double ondalik(std::string_view lit) {
    double d = 0;
    const auto [son, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    if (ec == std::errc::result_out_of_range) {
      if (!cokKucuk(lit)) {
        turHatasi(fmt::format("number {}", lit), "float64");
        return 0;
      }
      return lit.front() == '-' ? -0.0 : 0.0;  // underflow reads as zero
    }
    return d;
  }

  // For a literal out of the double range: whether it is tiny rather than huge,
  // from the decimal exponent of its first significant digit.
  static bool cokKucuk(std::string_view lit) {
    std::size_t i = lit.front() == '-' ? 1 : 0;
    long long ust = 0;
    if (lit[i] != '0') {
      while (i < lit.size() && AsciiRakam(lit[i])) ++i, ++ust;
    } else {
      ++i;
      if (i < lit.size() && lit[i] == '.') {
        ++i;
        while (i < lit.size() && lit[i] == '0') ++i, --ust;
      }
    }
    while (i < lit.size() && lit[i] != 'e' && lit[i] != 'E') ++i;
    if (i < lit.size()) {
      ++i;
      const bool eksi = lit[i] == '-';
      if (lit[i] == '+' || lit[i] == '-') ++i;
      long long e = 0;
      for (; i < lit.size(); ++i) e = std::min(e * 10 + (lit[i] - '0'), 1'000'000'000LL);
      ust += eksi ? -e : e;
    }
    return ust <= 0;
  }

  // A string starting at the opening quote; decoded into *hedef when Kur.
  template <bool Kur>
  bool metin(std::string* hedef) {
    ++p_;
    const char* parca = p_;
    if constexpr (Kur) hedef->clear();
    for (;;) {
      constexpr auto kKume = Kur ? tarama::Kume::Okunan : tarama::Kume::Atlanan;
      p_ += tarama::DuzUzunluk<kKume>(p_, static_cast<std::size_t>(son_ - p_));
      if (p_ >= son_) return sonaErdi();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if constexpr (Kur) hedef->append(parca, p_);
        ++p_;
        return true;
      }
      if (c == '\\') {
        if constexpr (Kur) hedef->append(parca, p_);
        if (!kacis<Kur>(hedef)) return false;
        parca = p_;
        continue;
      }
      if (c < 0x20) return hata(fmt::format("invalid character {} in string literal", karakterAdi(c)));
      // From 0x80 up, only when the text is kept.
      const temel::utf8::Karakter k =
          temel::utf8::Coz(std::string_view(p_, static_cast<std::size_t>(son_ - p_)), 0);
      if (k.gecerli) {
        p_ += k.uzunluk;
        continue;
      }
      if constexpr (Kur) {
        hedef->append(parca, p_);
        hedef->append("\xEF\xBF\xBD", 3);
      }
      parca = ++p_;
    }
  }

  // Four hex digits at p; -1 when they are not all there or not hex.
  int dortHex(const char* p) const {
    if (son_ - p < 4) return -1;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexDegeri(p[i]);
      if (h < 0) return -1;
      n = n * 16 + h;
    }
    return n;
  }

  // An escape starting at the backslash.
  template <bool Kur>
  bool kacis(std::string* hedef) {
    ++p_;
    if (p_ >= son_) return sonaErdi();
    char tek = 0;
    switch (*p_) {
      case '"': tek = '"'; break;
      case '\\': tek = '\\'; break;
      case '/': tek = '/'; break;
      case 'b': tek = '\b'; break;
      case 'f': tek = '\f'; break;
      case 'n': tek = '\n'; break;
      case 'r': tek = '\r'; break;
      case 't': tek = '\t'; break;
      case 'u': break;
      default: return beklenmeyen("in string escape code");
    }
    if (tek != 0) {
      if constexpr (Kur) hedef->push_back(tek);
      ++p_;
      return true;
    }
    ++p_;
    for (int i = 0; i < 4; ++i) {
      if (p_ + i >= son_) return sonaErdi();
      if (hexDegeri(p_[i]) < 0) {
        p_ += i;
        return beklenmeyen("in \\u hexadecimal character escape");
      }
    }
    char32_t nokta = static_cast<char32_t>(dortHex(p_));
    p_ += 4;
    if (nokta >= 0xD800 && nokta < 0xE000) {
      // A high surrogate followed by an escaped low one is one character;
      // anything else leaves a lone surrogate, read as U+FFFD.
      const int sonraki = (son_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') ? dortHex(p_ + 2) : -1;
      if (nokta < 0xDC00 && sonraki >= 0xDC00 && sonraki < 0xE000) {
        nokta = 0x10000 + ((nokta - 0xD800) << 10) + (static_cast<char32_t>(sonraki) - 0xDC00);
        p_ += 6;
      } else {
        nokta = temel::utf8::kGecersiz;
      }
    }
    if constexpr (Kur) temel::utf8::Ekle(*hedef, nokta);
    return true;
  }

  // After '{' or ',' in an object: the key and its colon; `yer` receives the
  // slot of the value (null while skipping). The last of equal keys wins.
  bool uye(Deger* kap, Deger*& yer) {
    bosluk();
    if (p_ >= son_ || *p_ != '"') return beklenmeyen("looking for beginning of object key string");
    if (kap != nullptr) {
      if (!metin<true>(&anahtar_)) return false;
    } else if (!metin<false>(nullptr)) {
      return false;
    }
    bosluk();
    if (p_ >= son_ || *p_ != ':') return beklenmeyen("after object key");
    ++p_;
    yer = nullptr;
    if (kap != nullptr) {
      auto [it, yeni] = std::get<Nesne>(kap->v).try_emplace(anahtar_);
      if (!yeni) it->second = Deger();
      yer = &it->second;
    }
    return true;
  }

  // One value of any kind, built into *hedef or (null) only checked.
  // `derinlik` counts the arrays and objects around it. Iterative: nesting
  // lives in yigin_, not on the call stack.
  bool deger(Deger* hedef, std::size_t derinlik) {
    yigin_.clear();
    Deger* yer = hedef;
    for (;;) {
      bosluk();
      if (p_ >= son_) return sonaErdi();
      const char c = *p_;
      // Values built whole would cost some hundred bytes each however small
      // their text ("{}"): the budget keeps a frame's decode within a small
      // multiple of its size. Skipped values cost nothing and are not counted.
      if (yer != nullptr && ++dugumler_ > kEnFazlaDugum) {
        return hata(fmt::format("exceeded max values {}", kEnFazlaDugum));
      }
      if (c == '{' || c == '[') {
        if (derinlik + yigin_.size() + 1 > kEnFazlaDerinlik) {
          return hata(fmt::format("exceeded max depth {}", kEnFazlaDerinlik));
        }
        const bool nesne = c == '{';
        ++p_;
        if (yer != nullptr) {
          if (nesne) {
            yer->v.emplace<Nesne>();
          } else {
            yer->v.emplace<Dizi>();
          }
        }
        bosluk();
        if (p_ < son_ && *p_ == (nesne ? '}' : ']')) {
          ++p_;
        } else {
          yigin_.push_back({yer, nesne});
          if (nesne) {
            if (!uye(yigin_.back().kap, yer)) return false;
          } else {
            yer = yer != nullptr ? &std::get<Dizi>(yer->v).emplace_back() : nullptr;
          }
          continue;
        }
      } else if (c == '"') {
        if (yer != nullptr) {
          if (!metin<true>(&yer->v.emplace<std::string>())) return false;
        } else if (!metin<false>(nullptr)) {
          return false;
        }
      } else if (c == 't' || c == 'f') {
        if (!kelime(c == 't' ? "true" : "false")) return false;
        if (yer != nullptr) yer->v = (c == 't');
      } else if (c == 'n') {
        if (!kelime("null")) return false;
        if (yer != nullptr) yer->v = nullptr;
      } else if (c == '-' || AsciiRakam(c)) {
        std::string_view lit;
        if (!sayi(lit)) return false;
        if (yer != nullptr) yer->v = ondalik(lit);
      } else {
        return beklenmeyen("looking for beginning of value");
      }
      // The value is complete: close containers until one goes on.
      for (;;) {
        if (yigin_.empty()) return true;
        bosluk();
        if (p_ >= son_) return sonaErdi();
        const Cerceve ust = yigin_.back();
        if (*p_ == ',') {
          ++p_;
          if (ust.nesne) {
            if (!uye(ust.kap, yer)) return false;
          } else {
            yer = ust.kap != nullptr ? &std::get<Dizi>(ust.kap->v).emplace_back() : nullptr;
          }
          break;
        }
        if (*p_ == (ust.nesne ? '}' : ']')) {
          ++p_;
          yigin_.pop_back();
          continue;
        }
        return beklenmeyen(ust.nesne ? "after object key:value pair" : "after array element");
      }
    }
  }

  bool listeOku(MetinListesi& liste) {
    ++p_;
    auto& v = liste.emplace();
    bosluk();
    if (p_ < son_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      bosluk();
      if (p_ >= son_) return sonaErdi();
      std::string& oge = v.emplace_back();
      if (*p_ == '"') {
        if (!metin<true>(&oge)) return false;
      } else if (*p_ == 'n') {
        if (!kelime("null")) return false;
      } else if (!yanlisTur("string", 2)) {
        return false;
      }
      bosluk();
      if (p_ >= son_) return sonaErdi();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      return beklenmeyen("after array element");
    }
  }

  // The value of a known field, of the field's own kind only.
  bool alanOku(const Alan& alan) {
    alan_ = alan.anahtar;
    bosluk();
    if (p_ >= son_) return sonaErdi();
    const char c = *p_;
    const bool bos = c == 'n';
    if (bos && !kelime("null")) return false;
    if (auto* s = std::get_if<std::string*>(&alan.yer)) {
      if (bos) return (*s)->clear(), true;
      if (c == '"') return metin<true>(*s);
      return yanlisTur("string", 1);
    }
    if (auto* b = std::get_if<bool*>(&alan.yer)) {
      if (bos) return **b = false, true;
      if (c == 't' || c == 'f') {
        **b = c == 't';
        return kelime(c == 't' ? "true" : "false");
      }
      return yanlisTur("bool", 1);
    }
    if (auto* n = std::get_if<std::int64_t*>(&alan.yer)) {
      if (bos) return **n = 0, true;
      if (c != '-' && !AsciiRakam(c)) return yanlisTur("int64", 1);
      std::string_view lit;
      if (!sayi(lit)) return false;
      std::int64_t sayiDegeri = 0;
      const auto [son, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), sayiDegeri);
      if (ec != std::errc() || son != lit.data() + lit.size()) {
        turHatasi(fmt::format("number {}", lit), "int64");
      } else {
        **n = sayiDegeri;
      }
      return true;
    }
    if (auto* l = std::get_if<MetinListesi*>(&alan.yer)) {
      if (bos) return (*l)->reset(), true;
      if (c == '[') return listeOku(**l);
      return yanlisTur("[]string", 1);
    }
    Nesne* nesne = std::get<Nesne*>(alan.yer);
    if (bos) return nesne->clear(), true;
    if (c != '{') return yanlisTur("object", 1);
    Deger d;
    if (!deger(&d, 1)) return false;
    *nesne = std::move(std::get<Nesne>(d.v));
    return true;
  }

  bool kayitOku(std::span<const Alan> alanlar) {
    bosluk();
    if (p_ >= son_) return sonaErdi();
    if (*p_ == 'n') return kelime("null");
    if (*p_ != '{') return yanlisTur(kayit_, 0);
    ++p_;
    bosluk();
    if (p_ < son_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      bosluk();
      if (p_ >= son_ || *p_ != '"') return beklenmeyen("looking for beginning of object key string");
      if (!metin<true>(&anahtar_)) return false;
      bosluk();
      if (p_ >= son_ || *p_ != ':') return beklenmeyen("after object key");
      ++p_;
      if (const Alan* alan = alanBul(alanlar, anahtar_)) {
        if (!alanOku(*alan)) return false;
      } else if (!deger(nullptr, 1)) {
        return false;
      }
      bosluk();
      if (p_ >= son_) return sonaErdi();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return beklenmeyen("after object key:value pair");
    }
  }

  const char* p_;
  const char* const son_;
  const std::string_view kayit_;
  std::string_view alan_;  // the field being read, for kind errors
  std::optional<std::string> sozdizim_;
  std::optional<std::string> tur_;
  std::string anahtar_;  // the key being read, reused
  std::vector<Cerceve> yigin_;
  std::size_t dugumler_ = 0;  // free-form values built so far
};

}  // namespace

bool AnahtarEslesir(std::string_view anahtar, std::string_view alan) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (; i < anahtar.size() && j < alan.size(); ++j) {
    const char f = asciiBuyuk(static_cast<unsigned char>(alan[j]));
    const auto c = static_cast<unsigned char>(anahtar[i]);
    if (c < 0x80) {
      if (asciiBuyuk(c) != f) return false;
      ++i;
    } else if (f == 'K' && anahtar.substr(i, 3) == "\u212A") {  // Kelvin sign
      i += 3;
    } else if (f == 'S' && anahtar.substr(i, 2) == "\u017F") {  // long s
      i += 2;
    } else {
      return false;
    }
  }
  return i == anahtar.size() && j == alan.size();
}

temel::Belki<> NesneOku(std::string_view metin, std::span<const Alan> alanlar, std::string_view kayit) {
  return Ayristirici(metin, kayit).Kayit(alanlar);
}

temel::Belki<Deger> DegerOku(std::string_view metin) { return Ayristirici(metin, {}).HerDeger(); }

}  // namespace protokol::json
