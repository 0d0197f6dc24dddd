// The web access diagnosis (`web_erisim_tani`) of one host, port and path.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "protokol/mesaj.h"
#include "temel/baglam.h"

namespace komut {

// `web_erisim_tani` under `baglam`: every step's finding and one outcome
// code, probing only an address the filter lets through (private ones only
// with `icAgIzin`). The session's quota is the caller's to take.
boost::asio::awaitable<protokol::Sonuc> webErisimTaniCalistir(temel::BaglamPtr baglam,
                                                              const protokol::Komut& komut, bool icAgIzin);

}  // namespace komut
