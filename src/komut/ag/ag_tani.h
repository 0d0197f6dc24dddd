// The reachability test (`ag_tani`) of one host and port.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "protokol/mesaj.h"
#include "temel/baglam.h"

namespace komut {

// `ag_tani` under `baglam`: the name resolved, the first address the filter
// lets through (private ones only with `icAgIzin`) connected to within 3 s.
// The session's quota is the caller's to take.
boost::asio::awaitable<protokol::Sonuc> agTaniCalistir(temel::BaglamPtr baglam, const protokol::Komut& komut,
                                                       bool icAgIzin);

}  // namespace komut
