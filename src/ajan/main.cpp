// uzak-destek: the remote-support agent.
#include <csignal>
#include <iostream>
#include <string_view>
#include <variant>
#include <vector>

#include "ajan/komut_satiri.h"

int main(int argc, char** argv) {
  // A write to a closed pipe or socket must fail as an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string_view> argumanlar;
  for (int i = 1; i < argc; ++i) argumanlar.emplace_back(argv[i]);

  auto karar = ajan::komutSatiriniIsle(argumanlar, std::cout, std::cerr);
  if (const auto* cikis = std::get_if<ajan::Cikis>(&karar)) return cikis->kod;

  // Start-up follows here once it exists.
  return ajan::kCikisTamam;
}
