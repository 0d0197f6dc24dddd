// The running-version file: the lock holder writes its version and the path
// of its executable beside the lock, so a second start can tell that another
// version runs (typically an old installed copy started at log-in) and
// explain how to replace it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "ajan/tek_ornek.h"

namespace ajan {

struct CalisanSurum {
  std::string surum;  // empty when the file cannot be read
  std::string yol;    // the running executable's path; empty when unknown
};

// Writes this agent's version and executable path into the lock directory
// (0600, through a temporary and a rename). Failures are ignored.
void calisanSurumYaz(const std::string& anahtarDizini);

// Reads what the running agent wrote; both empty when the file cannot be
// read, is not a regular file of this user or is reached through a symlink.
CalisanSurum calisanSurumOku(const std::string& anahtarDizini);

// The process that holds an flock on the file (dev, ino), from /proc/locks.
std::optional<pid_t> kilitSahibi(dev_t dev, ino_t ino);

// The running-version file only when the lock's holder wrote it: the lock
// file holds the id of the process that holds its lock (the holder writes
// it right after taking the lock) and the version file is not older than
// that. A file left by an earlier agent, or read while the holder is still
// starting, gives nothing.
std::optional<CalisanSurum> kilitSahibininSurumu(const std::string& anahtarDizini);

// The version-mismatch text for the lock holder's file, empty when it shows
// no other version or is not the holder's.
std::string surumUyusmazligiMetni(const std::string& anahtarDizini);

// The file's content: the version, a newline, the path, a newline.
std::string calisanSurumIcerigi(std::string_view surum, std::string_view yol);
// Splits the file's content into the version and the path, trimmed.
CalisanSurum calisanSurumCoz(std::string_view icerik);
// The mismatch text for `calisan` as seen by the agent of version `buSurum`
// whose executable is `buDosya`; empty when the versions agree or none ran.
std::string uyusmazlikMetni(const CalisanSurum& calisan, std::string_view buSurum, std::string_view buDosya);

// `yol` as one word for a shell: unchanged when it holds only characters no
// shell treats specially, else in single quotes.
std::string kabukKelimesi(std::string_view yol);

}  // namespace ajan
