// The codec's speed: a `sonuc` carrying the largest allowed image text packed
// and unpacked (GB/s, beside a plain memcpy of the same bytes in the same
// run), its validation alone, a typical `komut` unpacked and validated, and
// the peak memory of refusing a hostile 16 MiB `komut`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "protokol/mesaj.h"

namespace {

constexpr std::size_t kVeriBoyutu = 12'582'912;  // the most veri_b64 may hold

std::string rastgeleBase64(std::size_t n) {
  static constexpr char kAlfabe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937_64 r(1);
  std::string s(n, 'A');
  for (char& c : s) c = kAlfabe[r() % 64];
  return s;
}

const protokol::Sonuc& buyukSonuc() {
  static const protokol::Sonuc s = [] {
    protokol::Sonuc k;
    k.OturumID = "oturum-7f3a";
    k.KomutID = "komut-12";
    k.Ok = true;
    k.Ozet = "Ekran görüntüsü alındı (1/1)";
    k.Alanlar = {{"genislik", 3840.0}, {"yukseklik", 2160.0}, {"bicim", "png"}};
    k.EkranNo = 1;
    k.EkranSayisi = 1;
    k.VeriB64 = rastgeleBase64(kVeriBoyutu);
    return k;
  }();
  return s;
}

const std::string& buyukPaket() {
  static const std::string p = protokol::Paketle(&buyukSonuc()).value();
  return p;
}

constexpr std::string_view kKomut =
    R"({"tip":"komut","oturum_id":"oturum-7f3a","komut_id":"komut-12","komut":"ag_tani",)"
    R"("parametreler":{"hedef":"posta.ornek.com.tr","port":443}})";

void Bytes(benchmark::State& st) { st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * kVeriBoyutu)); }

void BM_Kopya(benchmark::State& st) {
  const std::string& kaynak = buyukSonuc().VeriB64;
  std::vector<char> hedef(kVeriBoyutu);
  for (auto _ : st) {
    std::memcpy(hedef.data(), kaynak.data(), kVeriBoyutu);
    benchmark::DoNotOptimize(hedef.data());
    benchmark::ClobberMemory();
  }
  Bytes(st);
}
BENCHMARK(BM_Kopya)->Unit(benchmark::kMicrosecond);

void BM_SonucPaketle(benchmark::State& st) {
  const auto& s = buyukSonuc();
  for (auto _ : st) {
    auto p = protokol::Paketle(&s);
    benchmark::DoNotOptimize(p);
  }
  Bytes(st);
}
BENCHMARK(BM_SonucPaketle)->Unit(benchmark::kMicrosecond);

void BM_SonucCoz(benchmark::State& st) {
  const std::string& p = buyukPaket();
  for (auto _ : st) {
    auto m = protokol::Coz(p);
    if (!m) st.SkipWithError(m.error().Metin().c_str());
    benchmark::DoNotOptimize(m);
  }
  Bytes(st);
}
BENCHMARK(BM_SonucCoz)->Unit(benchmark::kMicrosecond);

// The two stages with the copy into Ham, as a caller of ZarfCoz pays it.
void BM_SonucZarfCozVeMesaj(benchmark::State& st) {
  const std::string& p = buyukPaket();
  for (auto _ : st) {
    auto z = protokol::ZarfCoz(p);
    auto m = z->Mesaj();
    benchmark::DoNotOptimize(m);
  }
  Bytes(st);
}
BENCHMARK(BM_SonucZarfCozVeMesaj)->Unit(benchmark::kMicrosecond);

// The record's own rules (the base64 check of veri_b64 among them), which
// both Paketle and Coz run.
void BM_SonucDogrula(benchmark::State& st) {
  const auto& s = buyukSonuc();
  for (auto _ : st) {
    auto r = s.Dogrula();
    benchmark::DoNotOptimize(r);
  }
  Bytes(st);
}
BENCHMARK(BM_SonucDogrula)->Unit(benchmark::kMicrosecond);

void BM_KomutCoz(benchmark::State& st) {
  for (auto _ : st) {
    auto m = protokol::Coz(kKomut);
    if (!m) st.SkipWithError(m.error().Metin().c_str());
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_KomutCoz);

void BM_KomutDogrula(benchmark::State& st) {
  const auto m = protokol::Coz(kKomut).value();
  for (auto _ : st) {
    auto r = m->Dogrula();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_KomutDogrula);

void BM_KomutPaketle(benchmark::State& st) {
  const auto m = protokol::Coz(kKomut).value();
  for (auto _ : st) {
    auto p = protokol::Paketle(m.get());
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_KomutPaketle);

// Resident memory (VmRSS or VmHWM) in bytes.
std::int64_t bellek(const char* alan) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char satir[256];
  std::int64_t kb = -1;
  const std::size_t n = std::strlen(alan);
  while (std::fgets(satir, sizeof satir, f)) {
    if (std::strncmp(satir, alan, n) == 0) kb = std::strtoll(satir + n + 1, nullptr, 10);
  }
  std::fclose(f);
  return kb * 1024;
}

// A hostile 16 MiB `komut` whose parameters hold millions of `{}`: refused
// within the value budget. `tepe_MB` is the peak resident memory the decode
// added to the process (the frame itself included, already resident).
void BM_KomutButcesi(benchmark::State& st) {
  std::string cerceve = R"({"tip":"komut","oturum_id":"o1","komut_id":"k1","komut":"ag_tani","parametreler":{"a":[{})";
  cerceve.reserve(16 << 20);
  while (cerceve.size() + 6 <= (16u << 20)) cerceve += ",{}";
  cerceve += "]}}";
  std::int64_t tepe = 0;
  for (auto _ : st) {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");  // resets VmHWM to VmRSS
    if (f) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const std::int64_t once = bellek("VmRSS:");
    auto m = protokol::Coz(cerceve);
    if (m) st.SkipWithError("kabul edildi");
    benchmark::DoNotOptimize(m);
    tepe = std::max(tepe, bellek("VmHWM:") - once);
  }
  st.counters["tepe_MB"] = static_cast<double>(tepe) / (1 << 20);
  st.counters["cerceve_MB"] = static_cast<double>(cerceve.size()) / (1 << 20);
}
BENCHMARK(BM_KomutButcesi)->Unit(benchmark::kMillisecond);

}  // namespace
