/*
 * Chooses the status line for a running command. KomutDurumu first gets the catalog's general
 * text, then tries to return a more specific line naming the target or the screens; if the
 * parameters don't yield a target, control falls through to the general text.
 */
#include "ui/oturum_durumu.h"

#include <fmt/format.h>

#include "protokol/komut_katalogu.h"

namespace ui {

namespace {

constexpr std::int64_t kVarsayilanWebPortu = 443;

// "host:port" when both pass the catalog's rules; nothing otherwise.
std::optional<std::string> hedef(const protokol::json::Nesne& p, std::int64_t varsayilanPort) {
  auto h = p.find("hedef");
  if (h == p.end()) return std::nullopt;
  const auto* host = std::get_if<std::string>(&h->second.v);
  // A value that is not a string gives a null pointer, which must be ruled out before the host is
  // dereferenced.
  if (host == nullptr || !protokol::hostDeseni(*host) || host->find("..") != std::string::npos) return std::nullopt;
  std::int64_t port = varsayilanPort;
  if (auto pt = p.find("port"); pt != p.end()) {
    const auto [deger, tam] = protokol::tamSayi(&pt->second);
    // A port that is present but unusable rejects the whole target; the default serves only when
    // the key is absent.
    if (!tam) return std::nullopt;
    port = deger;
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return fmt::format("{}:{}", *host, port);
}

}  // namespace

std::optional<std::string> KomutDurumu(std::string_view ad, const protokol::json::Nesne& parametreler,
                                       int ekranSayisi) {
  auto genel = protokol::KomutDurumMetni(ad);
  if (!genel) return std::nullopt;
  if (ad == "web_erisim_tani") {
    if (auto h = hedef(parametreler, kVarsayilanWebPortu)) return "Web erişimi kontrol ediliyor: " + *h;
  } else if (ad == "ag_tani") {
    // The default 0 lies outside 1–65535, so without a port of its own this command gets the
    // general text.
    if (auto h = hedef(parametreler, 0)) return "Ağ tanısı yapılıyor: " + *h;
  } else if (ad == "ekran_goruntusu") {
    if (protokol::EkranSecimi(parametreler) != "tum") return std::string("Ekran görüntüsü alınıyor (ana ekran)…");
    if (ekranSayisi > 0) return fmt::format("Ekran görüntüsü alınıyor ({} ekranın hepsi)…", ekranSayisi);
    return std::string("Ekran görüntüsü alınıyor (bütün ekranlar)…");
  }
  return std::string(*genel);
}

}  // namespace ui
