// The run's context: cancelled by the first SIGINT or SIGTERM. Later ones
// are absorbed, so a second Ctrl-C cannot cut the shutdown short, until the
// stop function ends their reception and gives them back their default effect.
#pragma once

#include <csignal>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace ajan {

class CalismaBaglami : public std::enable_shared_from_this<CalismaBaglami> {
 public:
  // Takes over SIGINT and SIGTERM on `io`, whose thread will see them.
  static temel::Belki<std::shared_ptr<CalismaBaglami>> Yeni(boost::asio::io_context& io);

  CalismaBaglami(const CalismaBaglami&) = delete;
  CalismaBaglami& operator=(const CalismaBaglami&) = delete;

  // The run's context.
  const temel::BaglamPtr& Baglam() const { return baglam_; }
  // The stop function: cancels the context and hands the two signals back to
  // their default effect. Idempotent; callable from any thread (the signal
  // handling itself changes on the io thread, at once when called there).
  void Durdur();

 private:
  struct Gizli {};

 public:
  CalismaBaglami(Gizli, boost::asio::io_context& io);

 private:
  void bekle();

  boost::asio::signal_set sinyaller_;  // touched only on the io thread once Yeni returned
  temel::BaglamPtr baglam_;
  temel::IptalFn iptal_;
};

}  // namespace ajan
