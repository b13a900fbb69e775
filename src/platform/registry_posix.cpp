// Systems without a registry.
#include "platform/registry.h"

namespace brasken {

Result<std::string> regValue(const std::string& path) {
  return fail(path + ": this system has no registry");
}

}  // namespace brasken
