// The answer to a support request, turned into the decision sent to the relay.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "protokol/mesaj.h"
#include "temel/baglam.h"
#include "ui/arayuz.h"

namespace ui {

// Asks the user through `arayuz` (may be null) under `baglam`, which carries
// the request's time, and builds the `Karar` for `oturumID`. A locked agent,
// or one that cannot show dialogs, refuses without showing anything.
boost::asio::awaitable<protokol::Karar> KararUret(temel::BaglamPtr baglam, std::shared_ptr<Arayuz> arayuz,
                                                  std::string oturumID, std::string metin, bool kilitli);

}  // namespace ui
