// The command names the agent offers to the relay.
#pragma once

#include <string>
#include <vector>

namespace ajan {

// System information, the reachability test and the web diagnosis always;
// the screenshot last, only when dialogs can be shown (the user must be at
// a desktop to consent to it).
std::vector<std::string> yetenekleriBelirle(bool diyalogVar);

}  // namespace ajan
