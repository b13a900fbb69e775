// Placeholder until the code host client lands: no release is ever reported.
#include "fetch.h"

std::pair<std::string, std::string> latest(const std::string&, const std::string&) { return {}; }

Status fetch(const std::string&, const std::string&, const std::string&, const std::atomic<bool>*,
             const std::function<void(uint64_t)>&) {
  return fail("downloads are not available yet");
}
