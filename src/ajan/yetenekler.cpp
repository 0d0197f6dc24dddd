#include "ajan/yetenekler.h"

namespace ajan {

std::vector<std::string> yetenekleriBelirle(bool diyalogVar) {
  std::vector<std::string> adlar = {"sistem_bilgisi", "ag_tani", "web_erisim_tani"};
  if (diyalogVar) adlar.emplace_back("ekran_goruntusu");
  return adlar;
}

}  // namespace ajan
