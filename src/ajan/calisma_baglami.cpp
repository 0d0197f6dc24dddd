#include "ajan/calisma_baglami.h"

#include <boost/asio/dispatch.hpp>

namespace ajan {

namespace asio = boost::asio;

CalismaBaglami::CalismaBaglami(Gizli, asio::io_context& io) : sinyaller_(io) {
  std::tie(baglam_, iptal_) = temel::IptalIle(temel::Baglam::Kok());
}

temel::Belki<std::shared_ptr<CalismaBaglami>> CalismaBaglami::Yeni(asio::io_context& io) {
  auto c = std::make_shared<CalismaBaglami>(Gizli{}, io);
  for (int sinyal : {SIGINT, SIGTERM}) {
    boost::system::error_code ec;
    c->sinyaller_.add(sinyal, ec);
    if (ec) return temel::Hataf("sinyal {} dinlenemiyor: {}", sinyal, ec.message());
  }
  c->bekle();
  return c;
}

void CalismaBaglami::bekle() {
  // The handler holds the record: the signal set lives until Durdur cancels the wait.
  sinyaller_.async_wait([ben = shared_from_this()](const boost::system::error_code& ec, int) {
    if (ec) return;  // cancelled by Durdur
    ben->iptal_();
    ben->bekle();
  });
}

void CalismaBaglami::Durdur() {
  iptal_();
  asio::dispatch(sinyaller_.get_executor(), [ben = shared_from_this()] {
    boost::system::error_code yoksay;
    ben->sinyaller_.clear(yoksay);  // back to the default disposition
    ben->sinyaller_.cancel(yoksay);
  });
}

}  // namespace ajan
