// gelistirme-relay: a relay for development. It registers agents (challenge,
// signature check, six-digit code, nickname), can misbehave on request, and
// lets the person at its terminal act as the operator (operator_satiri.h).
// Over https it also serves the operator console, for whoever holds the key
// it prints, on loopback only unless told otherwise.
// Options are read by hand: a handful of flags does not warrant a parser.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>

#include "gelistirme_relay/konsol/konsol_sunucu.h"
#include "gelistirme_relay/relay/operator_satiri.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "gelistirme_relay/relay/sertifika.h"

namespace {

constexpr std::uint16_t kVarsayilanPort = 8443;

constexpr std::string_view kKullanim = R"(kullanım: gelistirme-relay [seçenekler]
  --dinle ADRES            dinlenecek adres (127.0.0.1)
  --port N                 port (8443; 0 boş bir port)
  --host AD                ajanların bağlandığı ve imzaladığı host adı (localhost)
  --tls --sertifika CRT --anahtar KEY
                           wss, verilen sertifika ve anahtarla
  --sertifika-uret DIZIN   wss, DIZIN içine kendinden imzalı relay.crt ve relay.key üretir
                           (ajan SSL_CERT_FILE=DIZIN/relay.crt ile güvenir)
  --reddet NEDEN [--url U] kayıtları kayit_hata ile reddeder
  --aksaklik NE            kayit-ok | ikili | buyuk | kes
  --asama A                meydan | sonuc: aksaklığın yerini aldığı cevap (meydan)
  --meydan-gecikmesi MS    meydandan önce bekleme
  --sonuc-gecikmesi MS     kayıt sonucundan önce bekleme
  --konsol-yok             operatör konsolunu sunmaz
  --konsol-her-yerden      konsolu loopback dışındaki bir adreste de sunar
seçenek verilmezse ws üzerinden dinler. Operatör konsolu yalnız https (wss) ile
ve açılışta yazılan anahtarla açılır.
)";

struct Secenekler {
  gelistirme::RelayAyari ayar;
  bool tls = false;
  std::optional<std::string> sertifikaUret;
  gelistirme::Davranis davranis;
  bool konsolYok = false;
  bool konsolHerYerden = false;
};

std::optional<long> sayi(std::string_view s) {
  char* son = nullptr;
  std::string m(s);
  long n = std::strtol(m.c_str(), &son, 10);
  if (m.empty() || *son != '\0' || n < 0) return std::nullopt;
  return n;
}

// Fills `s` from the arguments; an error text for the user, or nothing.
std::optional<std::string> ayristir(int argc, char** argv, Secenekler& s) {
  s.ayar.Sunucu.Port = kVarsayilanPort;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto deger = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    auto ms = [&]() -> std::optional<std::chrono::milliseconds> {
      auto d = deger();
      if (!d) return std::nullopt;
      auto n = sayi(*d);
      if (!n) return std::nullopt;
      return std::chrono::milliseconds(*n);
    };
    if (a == "--yardim" || a == "-h" || a == "--help") {
      std::cout << kKullanim;
      std::exit(0);
    } else if (a == "--dinle") {
      auto d = deger();
      if (!d) return "--dinle bir adres ister";
      s.ayar.Sunucu.Adres = *d;
    } else if (a == "--port") {
      auto d = deger();
      auto n = d ? sayi(*d) : std::nullopt;
      if (!n || *n > 65535) return "--port 0 ile 65535 arasında olmalı";
      s.ayar.Sunucu.Port = static_cast<std::uint16_t>(*n);
    } else if (a == "--host") {
      auto d = deger();
      if (!d || d->empty()) return "--host bir ad ister";
      s.ayar.Host = *d;
    } else if (a == "--tls") {
      s.tls = true;
    } else if (a == "--sertifika") {
      auto d = deger();
      if (!d) return "--sertifika bir dosya ister";
      s.ayar.Sunucu.Sertifika = std::string(*d);
    } else if (a == "--anahtar") {
      auto d = deger();
      if (!d) return "--anahtar bir dosya ister";
      s.ayar.Sunucu.Anahtar = std::string(*d);
    } else if (a == "--sertifika-uret") {
      auto d = deger();
      if (!d) return "--sertifika-uret bir dizin ister";
      s.sertifikaUret = std::string(*d);
    } else if (a == "--reddet") {
      auto d = deger();
      if (!d) return "--reddet bir neden ister";
      s.davranis.Ne = gelistirme::Aksaklik::Reddet;
      s.davranis.Neden = *d;
    } else if (a == "--url") {
      auto d = deger();
      if (!d) return "--url bir adres ister";
      s.davranis.URL = *d;
    } else if (a == "--aksaklik") {
      auto d = deger();
      using gelistirme::Aksaklik;
      if (d == "kayit-ok") s.davranis.Ne = Aksaklik::KayitOkGonder;
      else if (d == "ikili") s.davranis.Ne = Aksaklik::IkiliCerceve;
      else if (d == "buyuk") s.davranis.Ne = Aksaklik::BuyukMesaj;
      else if (d == "kes") s.davranis.Ne = Aksaklik::BaglantiyiKes;
      else return "--aksaklik kayit-ok, ikili, buyuk ya da kes olmalı";
    } else if (a == "--asama") {
      auto d = deger();
      if (d == "meydan") s.davranis.Nerede = gelistirme::Asama::MeydanYerine;
      else if (d == "sonuc") s.davranis.Nerede = gelistirme::Asama::SonucYerine;
      else return "--asama meydan ya da sonuc olmalı";
    } else if (a == "--meydan-gecikmesi") {
      auto d = ms();
      if (!d) return "--meydan-gecikmesi milisaniye ister";
      s.davranis.MeydanGecikmesi = *d;
    } else if (a == "--sonuc-gecikmesi") {
      auto d = ms();
      if (!d) return "--sonuc-gecikmesi milisaniye ister";
      s.davranis.SonucGecikmesi = *d;
    } else if (a == "--konsol-yok") {
      s.konsolYok = true;
    } else if (a == "--konsol-her-yerden") {
      s.konsolHerYerden = true;
    } else {
      return fmt::format("bilinmeyen seçenek: {}", a);
    }
  }
  if (s.tls && (!s.ayar.Sunucu.Sertifika || !s.ayar.Sunucu.Anahtar)) return "--tls, --sertifika ve --anahtar ister";
  if (!s.tls && (s.ayar.Sunucu.Sertifika || s.ayar.Sunucu.Anahtar)) return "--sertifika ve --anahtar yalnız --tls ile";
  if (s.tls && s.sertifikaUret) return "--tls ile --sertifika-uret birlikte verilmez";
  return std::nullopt;
}

// Why the console is not served, or nothing.
std::optional<std::string> konsolEngeli(const Secenekler& s) {
  if (s.konsolYok) return "--konsol-yok";
  if (!s.ayar.Sunucu.Sertifika) return "yalnız https ile sunulur (--sertifika-uret ya da --tls)";
  boost::system::error_code ec;
  const auto adres = boost::asio::ip::make_address(s.ayar.Sunucu.Adres, ec);
  if (!s.konsolHerYerden && (ec || !adres.is_loopback()))
    return "loopback dışındaki adreste yalnız --konsol-her-yerden ile sunulur";
  return std::nullopt;
}

// The address a browser opens: the listening address when it is a single
// one, else the host agents dial; the key rides in the query once.
std::string konsolAdresi(const gelistirme::RelayAyari& ayar, std::uint16_t port, const std::string& anahtar) {
  boost::system::error_code ec;
  const auto adres = boost::asio::ip::make_address(ayar.Sunucu.Adres, ec);
  std::string host = (!ec && !adres.is_unspecified()) ? ayar.Sunucu.Adres : ayar.Host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return fmt::format("https://{}:{}/konsol/?{}={}", host, port, gelistirme::kKonsolParametresi, anahtar);
}

}  // namespace

int main(int argc, char** argv) {
  // Frames of megabytes come and go: with the threshold fixed, every large
  // buffer is its own mapping and goes back to the system when freed, instead
  // of glibc raising the threshold and keeping freed megabytes in its heaps.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  Secenekler s;
  if (auto hata = ayristir(argc, argv, s)) {
    std::cerr << "gelistirme-relay: " << *hata << "\n" << kKullanim;
    return 2;
  }
  auto log = std::make_shared<temel::Gunlukcu>();
  s.ayar.Gunlukcu = log;

  if (s.sertifikaUret) {
    auto dosyalar = gelistirme::KendindenImzaliUret(*s.sertifikaUret, s.ayar.Host);
    if (!dosyalar) {
      log->Hatali("sertifika üretilemedi", {{"hata", dosyalar.error()}});
      return 1;
    }
    s.ayar.Sunucu.Sertifika = dosyalar->Sertifika;
    s.ayar.Sunucu.Anahtar = dosyalar->Anahtar;
    log->Bilgi("sertifika üretildi", {{"sertifika", dosyalar->Sertifika.string()}, {"anahtar", dosyalar->Anahtar.string()}});
    std::cerr << "ajanın güvenmesi için: SSL_CERT_FILE=" << dosyalar->Sertifika.string() << "\n";
  }

  // Signals are taken by sigwait below, so every thread must block them.
  sigset_t sinyaller;
  sigemptyset(&sinyaller);
  sigaddset(&sinyaller, SIGINT);
  sigaddset(&sinyaller, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinyaller, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // The console goes first and the relay before it: the relay's handlers use it.
  std::shared_ptr<gelistirme::KonsolSunucu> konsol;
  if (auto neden = konsolEngeli(s)) {
    log->Bilgi("operatör konsolu kapalı", {{"neden", *neden}});
  } else {
    auto erisim = gelistirme::KonsolErisim::Yeni();
    if (!erisim) {
      log->Hatali("konsol başlatılamadı", {{"hata", erisim.error()}});
      return 1;
    }
    konsol = std::make_shared<gelistirme::KonsolSunucu>(std::move(*erisim), log);
    s.ayar.Sunucu.Yonlendirici = [konsol](const gelistirme::HttpIstegi& istek) { return konsol->Yonlendir(istek); };
  }

  auto relay = gelistirme::RelaySunucu::Baslat(s.ayar);
  if (!relay) {
    log->Hatali("relay başlatılamadı", {{"hata", relay.error()}});
    return 1;
  }
  (*relay)->DavranisKoy(s.davranis);
  std::cerr << "ajan adresi: " << (*relay)->Adres() << "\n";
  if (konsol) {
    konsol->HostlarKoy(gelistirme::KonsolSunucu::Hostlar(s.ayar.Sunucu.Adres, s.ayar.Host, (*relay)->Port(),
                                                         gelistirme::KonsolSunucu::ArayuzAdresleri()));
    konsol->MasaBagla(&(*relay)->Operator());
    std::cerr << "konsol adresi: " << konsolAdresi(s.ayar, (*relay)->Port(), konsol->Erisim().Anahtar()) << "\n";
  }

  // The operator's desk on this terminal: a command a line on standard
  // input, events and answers on standard output.
  auto& masa = (*relay)->Operator();
  auto abonelik = masa.Abone([](const gelistirme::OlayPtr& o) { std::cout << gelistirme::OlayMetni(*o) << std::flush; });
  // Typed commands only from a person at a terminal; a script's or a pipe's
  // standard input is left alone.
  if (isatty(STDIN_FILENO) == 1) {
    std::cerr << gelistirme::kOperatorKullanimi << "\n";
    std::thread([&masa] {
    for (std::string satir; std::getline(std::cin, satir);) {
      auto cevap = gelistirme::OperatorSatiri(masa, satir);
      if (cevap) {
        std::cout << *cevap << std::flush;
      } else {
        std::cout << "hata: " << cevap.error().Metin() << "\n" << std::flush;
      }
    }
    }).detach();
  }

  int gelen = 0;
  sigwait(&sinyaller, &gelen);
  log->Bilgi("relay duruyor", {{"sinyal", gelen}});
  abonelik.Birak();
  if (konsol) konsol->MasaBagla(nullptr);
  relay->reset();
  // The reader of standard input may still wait for a line: leave without running destructors under it.
  std::fflush(stdout);
  std::_Exit(0);
}
