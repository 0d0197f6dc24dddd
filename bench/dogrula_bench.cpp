// Validation on the hot paths: a 12 MiB screenshot text checked as base64,
// a whole screenshot result, and a typical command and request.
#include <benchmark/benchmark.h>

#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"

namespace {

constexpr std::size_t kResimBayt = 9 * 1024 * 1024;  // 12 MiB of base64

std::string resimMetni() {
  protokol::Bayt veri(kResimBayt);
  for (std::size_t i = 0; i < veri.size(); ++i) veri[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return protokol::Base64Kodla(veri);
}

void Base64Gecerli12MiB(benchmark::State& durum) {
  const std::string metin = resimMetni();
  for (auto _ : durum) benchmark::DoNotOptimize(protokol::Base64Gecerli(metin));
  durum.SetBytesProcessed(static_cast<std::int64_t>(durum.iterations() * metin.size()));
}
BENCHMARK(Base64Gecerli12MiB);

void Base64Coz12MiB(benchmark::State& durum) {
  const std::string metin = resimMetni();
  for (auto _ : durum) benchmark::DoNotOptimize(protokol::Base64Coz(metin));
  durum.SetBytesProcessed(static_cast<std::int64_t>(durum.iterations() * metin.size()));
}
BENCHMARK(Base64Coz12MiB);

void SonucDogrulaEkran(benchmark::State& durum) {
  protokol::Sonuc s;
  s.OturumID = "oturum-1";
  s.KomutID = "komut-1";
  s.Ok = true;
  s.Ozet = "Ekran görüntüsü alındı (1920x1080)";
  s.EkranNo = 1;
  s.EkranSayisi = 2;
  s.VeriB64 = resimMetni();
  for (auto _ : durum) benchmark::DoNotOptimize(s.Dogrula());
  durum.SetBytesProcessed(static_cast<std::int64_t>(durum.iterations() * s.VeriB64.size()));
}
BENCHMARK(SonucDogrulaEkran);

void KomutDogrulaAgTani(benchmark::State& durum) {
  protokol::Komut k;
  k.OturumID = "3f2a9c1e-oturum";
  k.KomutID = "k-0007";
  k.Komut = "ag_tani";
  k.Parametreler = {{"hedef", "posta.ornek-sirket.com.tr"}, {"port", 443.0}};
  for (auto _ : durum) benchmark::DoNotOptimize(k.Dogrula());
}
BENCHMARK(KomutDogrulaAgTani);

void IstekDogrula(benchmark::State& durum) {
  protokol::Istek i;
  i.OturumID = "3f2a9c1e-oturum";
  i.Metin = "Merhaba, destek masasından Ayşe. Yazıcı sorununuz için ekranınıza ve ağ bağlantınıza bakmam gerekiyor.";
  i.Komutlar = std::vector<std::string>{"ekran_goruntusu", "ag_tani", "web_erisim_tani"};
  i.ZamanAsimiSn = 120;
  for (auto _ : durum) benchmark::DoNotOptimize(i.Dogrula());
}
BENCHMARK(IstekDogrula);

}  // namespace
