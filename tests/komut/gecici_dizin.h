// A temporary directory for a test's files, removed when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace komuttest {

class GeciciDizin {
 public:
  GeciciDizin() {
    std::string sablon = (std::filesystem::temp_directory_path() / "komut-test-XXXXXX").string();
    if (!::mkdtemp(sablon.data())) std::abort();
    yol_ = sablon;
  }
  ~GeciciDizin() {
    std::error_code yoksay;
    std::filesystem::remove_all(yol_, yoksay);
  }
  GeciciDizin(const GeciciDizin&) = delete;
  GeciciDizin& operator=(const GeciciDizin&) = delete;

  const std::filesystem::path& Yol() const { return yol_; }

  // Writes `icerik` to `ad` under the directory (parents made) and returns its path.
  std::filesystem::path Yaz(const std::filesystem::path& ad, const std::string& icerik) const {
    const auto yol = yol_ / ad;
    std::filesystem::create_directories(yol.parent_path());
    const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << yol;
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, icerik.data(), icerik.size()), static_cast<ssize_t>(icerik.size()));
      ::close(fd);
    }
    return yol;
  }

 private:
  std::filesystem::path yol_;
};

}  // namespace komuttest
