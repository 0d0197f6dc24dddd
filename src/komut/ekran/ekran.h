// The screenshot command: its coroutine, which the executor awaits, and below
// it the blocking work of capturing, testing, scaling and encoding each
// display in turn.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "komut/ekran/atis_hazirligi.h"
#include "komut/ekran/buyuk_tampon.h"
#include "komut/ekran/ekran_yakalayici.h"
#include "protokol/mesaj.h"
#include "temel/baglam.h"

namespace komut {

// Runs `ekran_goruntusu` on the calling thread with `yakalayici`: one result
// for "birincil", one per display for "tum" (the first 16), in display order;
// one "desteklenmiyor" without displays, one "ekran_alinamadi" when the
// display server did not answer. Stops between displays once `baglam` ends.
std::vector<protokol::Sonuc> ekranGoruntusuYap(const temel::BaglamPtr& baglam, const protokol::Komut& komut,
                                               EkranYakalayici& yakalayici);

// The most a whole screenshot command may take.
inline constexpr auto kEkranKomutSiniri = std::chrono::seconds(15);

// `ekran_goruntusu` under `baglam` (the session's context): `ekranGoruntusuYap`
// with the default facility on a thread of its own. When `baglam` ends first,
// or `kEkranKomutSiniri` passes, the command ends at once with
// "ekran_alinamadi" and the thread's late result is dropped. `sicak` (the
// session's) is held until the thread ends, so the shot's large blocks stay
// for the session's next one. A preparation of the session's first shot
// still running (`hazirlik`) is waited for on that thread, briefly, before
// the capture.
boost::asio::awaitable<std::vector<protokol::Sonuc>> ekranGoruntusuCalistir(
    temel::BaglamPtr baglam, const protokol::Komut& komut, std::shared_ptr<SicakBellek> sicak = {},
    std::shared_ptr<AtisHazirligi> hazirlik = {});

// How many displays this computer has (EkranAdet of the default facility),
// asked on a thread of its own under `baglam`: 0 when none can be reached or
// `baglam` ended first, -1 when the server did not answer in time.
boost::asio::awaitable<int> ekranSayisiCalistir(temel::BaglamPtr baglam);

}  // namespace komut
