// What the user is told when a support session ends without their "Kes"
// (the operator closed it, a newer request replaced it, the connection
// dropped), and the question that renews a long session.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace ui {

// The renewal question's buttons.
inline constexpr std::string_view kSurdur = "Sürdür";
inline constexpr std::string_view kBitir = "Bitir";

// What left the machine in one session: commands that ran, and results
// sent, by command name.
struct GonderimSayimi {
  std::size_t komut = 0;
  std::map<std::string, std::size_t, std::less<>> gonderilen;
};

enum class BitisNedeni { Operator, YeniIstek, Baglanti };

// "45 saniye", "4 dakika 12 saniye", "1 saat 3 dakika".
std::string SureMetni(std::chrono::seconds sure);

// "3 komut çalıştı; 1 ekran görüntüsü, 1 sistem bilgisi gönderildi. Ayrıntılar: uzak-destek --gecmis"
std::string GonderimOzeti(const GonderimSayimi& sayim);

// The notice: why it ended, how long it lasted, the summary.
std::string OturumBittiMetni(BitisNedeni neden, std::chrono::seconds sure, const GonderimSayimi& sayim);

// "Destek oturumu 30 dakikadır açık. Sürdürülsün mü?"
std::string YenilemeSorusu(int dakika);

}  // namespace ui
