// Where Steam itself may be installed on this system.
#pragma once

#include <string>
#include <vector>

namespace brasken {

namespace os {

// The folders where Steam itself may be installed, in search order.
std::vector<std::string> steamRoots();

}  // namespace os

}  // namespace brasken
