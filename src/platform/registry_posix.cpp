// Systems without a registry.
#include "platform/registry.h"

Result<std::string> regValue(const std::string& path) {
  return fail(path + ": this system has no registry");
}
