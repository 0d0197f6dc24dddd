// One zlib stream (RFC 1950/1951) made from parts deflated on separate threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace komut {

// The zlib stream of `veri`, cut into `parca` pieces deflated at once. Each
// piece is greedy LZ77 (matches within the piece) with dynamic Huffman blocks;
// all but the last end with an empty stored block, so the pieces join on byte
// boundaries into one stream.
std::vector<std::uint8_t> zlibParalel(std::span<const std::uint8_t> veri, int parca);

// The same stream appended to `cikti`, so a caller's container needs no second copy.
void zlibParalelEkle(std::span<const std::uint8_t> veri, int parca, std::vector<std::uint8_t>& cikti);

}  // namespace komut
