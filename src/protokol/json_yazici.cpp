#include "protokol/json_yazici.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>

#include "protokol/json_tarama.h"
#include "temel/utf8.h"

namespace protokol::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void kacisYaz(std::string& c, unsigned char b) {
  switch (b) {
    case '"': c.append("\\\"", 2); return;
    case '\\': c.append("\\\\", 2); return;
    case '\b': c.append("\\b", 2); return;
    case '\f': c.append("\\f", 2); return;
    case '\n': c.append("\\n", 2); return;
    case '\r': c.append("\\r", 2); return;
    case '\t': c.append("\\t", 2); return;
    default: {
      const char u[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      c.append(u, sizeof u);
    }
  }
}

temel::Belki<> nesneYaz(std::string& c, const Nesne& n);
temel::Belki<> diziYaz(std::string& c, const Dizi& d);

}  // namespace

void MetinYaz(std::string& cikti, std::string_view metin) {
  const char* const p = metin.data();
  const std::size_t n = metin.size();
  std::size_t i = 0;
  std::size_t parca = 0;  // start of the bytes not yet appended
  cikti.push_back('"');
  while (i < n) {
    i += tarama::DuzUzunluk<tarama::Kume::Yazilan>(p + i, n - i);
    if (i >= n) break;
    const auto b = static_cast<unsigned char>(p[i]);
    if (b >= 0x80) {
      const temel::utf8::Karakter k = temel::utf8::Coz(metin, i);
      if (k.gecerli && k.nokta != 0x2028 && k.nokta != 0x2029) {
        i += static_cast<std::size_t>(k.uzunluk);
        continue;
      }
      cikti.append(p + parca, i - parca);
      if (!k.gecerli) {
        cikti.append("\\ufffd", 6);
      } else {
        cikti.append(k.nokta == 0x2028 ? "\\u2028" : "\\u2029", 6);
      }
      i += static_cast<std::size_t>(k.uzunluk);
      parca = i;
      continue;
    }
    cikti.append(p + parca, i - parca);
    kacisYaz(cikti, b);
    parca = ++i;
  }
  cikti.append(p + parca, n - parca);
  cikti.push_back('"');
}

void TamSayiYaz(std::string& cikti, std::int64_t n) {
  char tampon[24];
  auto [son, hata] = std::to_chars(tampon, tampon + sizeof tampon, n);
  cikti.append(tampon, son);
}

temel::Belki<> SayiYaz(std::string& cikti, double x) {
  if (std::isnan(x)) return temel::Hatali("json: unsupported value: NaN");
  if (std::isinf(x)) return temel::Hataf("json: unsupported value: {}", x > 0 ? "+Inf" : "-Inf");
  // The shortest digits that read back to x, as d.ddde±XX.
  char tampon[32];
  auto [son, hata] = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific);
  std::string_view bilimsel(tampon, static_cast<std::size_t>(son - tampon));
  const double mutlak = std::fabs(x);
  if (mutlak != 0 && (mutlak < 1e-6 || mutlak >= 1e21)) {
    // e-07 -> e-7: the exponent carries no leading zero.
    const std::size_t n = bilimsel.size();
    if (bilimsel[n - 4] == 'e' && bilimsel[n - 3] == '-' && bilimsel[n - 2] == '0') {
      cikti.append(bilimsel.substr(0, n - 2)).push_back(bilimsel[n - 1]);
    } else {
      cikti.append(bilimsel);
    }
    return {};
  }
  // Plain decimal from the same shortest digits, padded with zeros where the
  // exponent asks for them (1e20 is 100000000000000000000, and 9.999999999999999e20
  // is 999999999999999900000, not the exact 999999999999999868928).
  if (bilimsel.front() == '-') {
    cikti.push_back('-');
    bilimsel.remove_prefix(1);
  }
  const std::size_t e = bilimsel.find('e');
  std::string_view basamaklar = bilimsel.substr(0, e);
  int us = 0;
  std::from_chars(bilimsel.data() + e + (bilimsel[e + 1] == '+' ? 2 : 1), bilimsel.data() + bilimsel.size(), us);
  char rakamlar[20];
  std::size_t nd = 0;
  for (char c : basamaklar) {
    if (c != '.') rakamlar[nd++] = c;
  }
  if (mutlak == 0) {
    cikti.push_back('0');
  } else if (us < 0) {
    cikti.append("0.", 2).append(static_cast<std::size_t>(-us - 1), '0').append(rakamlar, nd);
  } else if (static_cast<std::size_t>(us) + 1 >= nd) {
    cikti.append(rakamlar, nd).append(static_cast<std::size_t>(us) + 1 - nd, '0');
  } else {
    const std::size_t tam = static_cast<std::size_t>(us) + 1;
    cikti.append(rakamlar, tam).append(1, '.').append(rakamlar + tam, nd - tam);
  }
  return {};
}

temel::Belki<> DegerYaz(std::string& cikti, const Deger& deger) {
  return std::visit(
      [&cikti](const auto& v) -> temel::Belki<> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          cikti.append("null", 4);
        } else if constexpr (std::is_same_v<T, bool>) {
          v ? cikti.append("true", 4) : cikti.append("false", 5);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          TamSayiYaz(cikti, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return SayiYaz(cikti, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          MetinYaz(cikti, v);
        } else if constexpr (std::is_same_v<T, Dizi>) {
          return diziYaz(cikti, v);
        } else {
          return nesneYaz(cikti, v);
        }
        return {};
      },
      deger.v);
}

temel::Belki<std::string> Yaz(const Deger& deger) {
  std::string s;
  DENE_V(DegerYaz(s, deger));
  return s;
}

namespace {

temel::Belki<> nesneYaz(std::string& c, const Nesne& n) {
  c.push_back('{');
  bool ilk = true;
  // std::map keeps its keys in byte order (char_traits compares as unsigned).
  for (const auto& [anahtar, deger] : n) {
    if (!ilk) c.push_back(',');
    ilk = false;
    MetinYaz(c, anahtar);
    c.push_back(':');
    DENE_V(DegerYaz(c, deger));
  }
  c.push_back('}');
  return {};
}

temel::Belki<> diziYaz(std::string& c, const Dizi& d) {
  c.push_back('[');
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i != 0) c.push_back(',');
    DENE_V(DegerYaz(c, d[i]));
  }
  c.push_back(']');
  return {};
}

}  // namespace
}  // namespace protokol::json
