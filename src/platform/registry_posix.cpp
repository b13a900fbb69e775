// Systems without a registry.
#include "platform/registry.h"

namespace brasken {

namespace os {

Result<std::string> regValue(const std::string& path) {
  return fail(path + ": this system has no registry");
}

}  // namespace os

}  // namespace brasken
