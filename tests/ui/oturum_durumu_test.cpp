// The session window's status line names what runs and on what; only
// parameters the catalog accepts are named.
#include "ui/oturum_durumu.h"

#include <gtest/gtest.h>

namespace {

using protokol::json::Deger;
using protokol::json::Nesne;

// One row of the table: the command name, parameters and screen count passed to ui::KomutDurumu,
// and the text expected back. beklenen is nullopt where a command gets no status text at all,
// which differs from an empty string.
struct DurumOrnegi {
  const char* ad;
  std::string komut;
  Nesne parametreler;
  int ekranSayisi;
  std::optional<std::string> beklenen;
};

void PrintTo(const DurumOrnegi& d, std::ostream* os) { *os << d.ad; }

class KomutDurumuTest : public ::testing::TestWithParam<DurumOrnegi> {};

TEST_P(KomutDurumuTest, Metin) {
  const auto& d = GetParam();
  EXPECT_EQ(ui::KomutDurumu(d.komut, d.parametreler, d.ekranSayisi), d.beklenen);
}

// Builds the parameters of a diagnosis command. Without a port the key is left out rather than set
// to null, which lets the rows tell a missing port from a bad one.
Nesne hedef(std::string host, std::optional<double> port = std::nullopt) {
  Nesne p;
  p.emplace("hedef", Deger{std::move(host)});
  if (port) p.emplace("port", Deger{*port});
  return p;
}

// The two diagnosis commands differ on a missing port: the web check names 443, the network check
// falls back to its general text. Port 70000 is above 65535, the highest TCP port, so it gets the
// general text too. A screen count of 0 leaves the number out of the text instead of printing it.
INSTANTIATE_TEST_SUITE_P(
    Tablo, KomutDurumuTest,
    ::testing::Values(
        DurumOrnegi{"WebVarsayilanPort", "web_erisim_tani", hedef("example.com"), 1,
                    "Web erişimi kontrol ediliyor: example.com:443"},
        DurumOrnegi{"WebPortlu", "web_erisim_tani", hedef("example.com", 8443), 1,
                    "Web erişimi kontrol ediliyor: example.com:8443"},
        DurumOrnegi{"AgTani", "ag_tani", hedef("10.0.0.1", 22), 1, "Ağ tanısı yapılıyor: 10.0.0.1:22"},
        // The relay's words are never shown unless the catalog would accept them.
        DurumOrnegi{"KuralDisiHost", "web_erisim_tani", hedef("Example.com\n#Kabul"), 1,
                    "Web erişimi kontrol ediliyor…"},
        DurumOrnegi{"IkiNokta", "ag_tani", hedef("a..b", 22), 1, "Ağ tanısı yapılıyor…"},
        DurumOrnegi{"PortYok", "ag_tani", hedef("example.com"), 1, "Ağ tanısı yapılıyor…"},
        DurumOrnegi{"PortAralikDisi", "ag_tani", hedef("example.com", 70000), 1, "Ağ tanısı yapılıyor…"},
        DurumOrnegi{"EkranTum", "ekran_goruntusu", Nesne{{"ekran", Deger{std::string("tum")}}}, 2,
                    "Ekran görüntüsü alınıyor (2 ekranın hepsi)…"},
        DurumOrnegi{"EkranTumSayisiz", "ekran_goruntusu", Nesne{{"ekran", Deger{std::string("tum")}}}, 0,
                    "Ekran görüntüsü alınıyor (bütün ekranlar)…"},
        DurumOrnegi{"EkranBirincil", "ekran_goruntusu", Nesne{}, 3, "Ekran görüntüsü alınıyor (ana ekran)…"},
        DurumOrnegi{"SistemBilgisi", "sistem_bilgisi", Nesne{}, 1, "Sistem bilgisi okunuyor…"},
        DurumOrnegi{"Bilinmeyen", "bilinmeyen", Nesne{}, 1, std::nullopt}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

}  // namespace
