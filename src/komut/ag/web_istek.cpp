#include "komut/ag/web_istek.h"

#include <array>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "komut/ag/http_tarihi.h"
#include "temel/baglam_asio.h"

namespace komut {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<std::optional<std::chrono::sys_seconds>> webIstek(temel::BaglamPtr baglam, temel::BaglamPtr yazmaSiniri,
                                                                  TlsAkimi& akim, std::string hedef, std::string yol,
                                                                  int& durum) {
  durum = 0;
  http::request<http::empty_body> istek{http::verb::get, yol, 11};
  istek.set(http::field::host, hedef);
  istek.set(http::field::user_agent, "TervanUzakDestek-Tani/1");
  istek.set(http::field::connection, "close");
  auto yazildi = co_await temel::Sinirla(yazmaSiniri, http::async_write(akim, istek, kTuple));
  if (!yazildi || std::get<0>(*yazildi)) co_return std::nullopt;

  auto okuma = temel::ZamanAsimiIle(baglam, kOkumaSuresi);
  struct Birak {
    temel::IptalFn f;
    ~Birak() { f(); }
  } birak{okuma.second};

  // The header must fit the buffer whole; its bound is the buffer's.
  beast::flat_buffer tampon(kBaslikEnCok);
  http::response_parser<http::buffer_body> ayristirici;
  ayristirici.header_limit(kBaslikEnCok);
  ayristirici.body_limit(boost::none);
  auto baslik = co_await temel::Sinirla(okuma.first, http::async_read_header(akim, tampon, ayristirici, kTuple));
  if (!baslik || std::get<0>(*baslik)) co_return std::nullopt;
  durum = static_cast<int>(ayristirici.get().result_int());

  // At most this much of the body, thrown away; its errors do not matter.
  std::array<char, kGovdeEnCok> govde;
  std::size_t okunan = 0;
  while (!ayristirici.is_done() && okunan < govde.size()) {
    ayristirici.get().body().data = govde.data() + okunan;
    ayristirici.get().body().size = govde.size() - okunan;
    auto parca = co_await temel::Sinirla(okuma.first, http::async_read(akim, tampon, ayristirici, kTuple));
    okunan = govde.size() - ayristirici.get().body().size;
    if (!parca) break;
    if (auto ec = std::get<0>(*parca); ec && ec != http::error::need_buffer) break;
  }

  const auto tarih = ayristirici.get()[http::field::date];
  if (tarih.empty()) co_return std::nullopt;
  co_return httpTarihiCoz(std::string_view(tarih.data(), tarih.size()));
}

}  // namespace komut
