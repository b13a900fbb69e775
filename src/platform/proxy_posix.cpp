// Outside Windows the environment is where a user names a proxy: nothing more to read.
#include "platform/proxy.h"

namespace brasken {

namespace os {

ProxyChoice userProxy(const std::string&, std::string_view, std::string_view) { return {}; }

}  // namespace os

}  // namespace brasken
