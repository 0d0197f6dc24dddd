// Test helpers for real files: a private temporary directory removed at the
// end, whole-file reads and writes, permission bits, ownership, a file-size
// limit and a file-creation mask undone when the test ends.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace testler {

// A fresh directory under the temporary directory, removed with everything
// in it when the value goes.
class GeciciDizin {
 public:
  GeciciDizin() {
    std::string sablon = (std::filesystem::temp_directory_path() / "uzak-test-XXXXXX").string();
    if (::mkdtemp(sablon.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    yol_ = sablon;
    yolu_ = sablon;
  }
  ~GeciciDizin() {
    std::error_code yoksay;
    if (!yol_.empty()) std::filesystem::remove_all(yol_, yoksay);
  }
  GeciciDizin(const GeciciDizin&) = delete;
  GeciciDizin& operator=(const GeciciDizin&) = delete;

  // The directory as text, for the tests that build paths and variables from it.
  const std::string& yol() const { return yol_; }
  // The same as a path.
  const std::filesystem::path& Yol() const { return yolu_; }
  std::string operator/(const std::string& ad) const { return yol_ + "/" + ad; }

  // Writes `icerik` to `ad` under the directory (parents made) and returns its path.
  std::filesystem::path Yaz(const std::filesystem::path& ad, const std::string& icerik) const {
    const auto yol = yolu_ / ad;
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
  std::string yol_;
  std::filesystem::path yolu_;
};

// A whole file; nothing when it cannot be read.
inline std::optional<std::string> DosyaOku(const std::filesystem::path& yol) {
  std::ifstream g(yol, std::ios::binary);
  if (!g) return std::nullopt;
  std::ostringstream icerik;
  icerik << g.rdbuf();
  return icerik.str();
}

// A whole file; empty when it cannot be read.
inline std::string DosyaIcerigi(const std::string& yol) { return DosyaOku(yol).value_or(""); }

// Whether two files hold the same bytes; false when either cannot be read.
// Compared a piece at a time: the agent under test is a program of some
// hundred megabytes, which read whole under the sanitizers took seconds.
inline bool AyniIcerik(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ta(1 << 20), tb(1 << 20);
  for (;;) {
    fa.read(ta.data(), static_cast<std::streamsize>(ta.size()));
    fb.read(tb.data(), static_cast<std::streamsize>(tb.size()));
    const std::streamsize na = fa.gcount(), nb = fb.gcount();
    if (na != nb || !std::equal(ta.data(), ta.data() + na, tb.data())) return false;
    if (na < static_cast<std::streamsize>(ta.size())) return true;  // both ended here
  }
}

inline void DosyaYaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::ofstream(yol, std::ios::binary | std::ios::trunc) << icerik;
}

// The permission bits, or -1 when the path does not exist.
inline int Mod(const std::string& yol) {
  struct stat st {};
  if (::lstat(yol.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

inline bool Var(const std::string& yol) {
  struct stat st {};
  return ::lstat(yol.c_str(), &st) == 0;
}

// The names in a directory that begin with `onek` (temporaries left behind).
inline std::vector<std::string> Baslayanlar(const std::string& dizin, const std::string& onek) {
  std::vector<std::string> adlar;
  std::error_code yoksay;
  for (const auto& g : std::filesystem::directory_iterator(dizin, yoksay)) {
    const std::string ad = g.path().filename().string();
    if (ad.starts_with(onek)) adlar.push_back(ad);
  }
  return adlar;
}

// The user and group "nobody": someone other than the tests, which run as root.
inline constexpr uid_t kBaskaKullanici = 65534;

// Gives a file or directory to another user; only root can.
inline bool BaskasinaVer(const std::string& yol) {
  return ::lchown(yol.c_str(), kBaskaKullanici, kBaskaKullanici) == 0;
}

// The largest file this process may write, until the end of the scope; a
// write beyond it fails with EFBIG (SIGXFSZ is ignored meanwhile).
class DosyaBoyuSiniri {
 public:
  explicit DosyaBoyuSiniri(rlim_t bayt) {
    ::getrlimit(RLIMIT_FSIZE, &eski_);
    eskiEylem_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit yeni = eski_;
    yeni.rlim_cur = bayt;
    ::setrlimit(RLIMIT_FSIZE, &yeni);
  }
  ~DosyaBoyuSiniri() {
    ::setrlimit(RLIMIT_FSIZE, &eski_);
    std::signal(SIGXFSZ, eskiEylem_);
  }
  DosyaBoyuSiniri(const DosyaBoyuSiniri&) = delete;
  DosyaBoyuSiniri& operator=(const DosyaBoyuSiniri&) = delete;

 private:
  struct rlimit eski_ {};
  void (*eskiEylem_)(int) = SIG_DFL;
};

// A known file-creation mask until the end of the scope.
class Umask {
 public:
  explicit Umask(mode_t maske) : eski_(::umask(maske)) {}
  ~Umask() { ::umask(eski_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t eski_;
};

}  // namespace testler
