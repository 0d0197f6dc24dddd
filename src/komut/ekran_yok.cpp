// The screenshot until display capture is built: one "desteklenmiyor" result.
#include "komut/yurutucu.h"

namespace komut {

boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurutucu::ekranGoruntusu(temel::BaglamPtr,
                                                                             const protokol::Komut& komut) {
  co_return std::vector{hata(temel(komut), "desteklenmiyor")};
}

}  // namespace komut
