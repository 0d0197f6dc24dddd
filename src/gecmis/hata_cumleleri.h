// Every failure code a command's result may carry, as a short Turkish
// sentence: the one table the history's printer uses. The operator console
// says the same sentences (its SONUC_HATALARI, checked against this table
// by the console's tests), so the user and the operator read the same words.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace gecmis {

// The sentence for `kod`, or none for a code not in the table.
std::optional<std::string_view> HataCumlesi(std::string_view kod);

// The whole table, code first, in a fixed order.
std::span<const std::pair<std::string_view, std::string_view>> HataCumleleri();

}  // namespace gecmis
