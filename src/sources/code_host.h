// The code host's three base addresses, fixed when the launcher is built and handed down from
// start-up: the sources never read the build settings themselves, so a test or another
// launcher can point them anywhere.
#pragma once

#include <string>

namespace brasken {

struct CodeHost {
  std::string web;  // the web front, which serves source archives
  std::string api;  // the REST interface, which lists releases
  std::string raw;  // the raw-file service, which serves a release's manifest
};

}  // namespace brasken
