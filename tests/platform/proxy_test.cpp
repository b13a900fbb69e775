// Which hosts a proxy's no-proxy list leaves out.
#include "platform/proxy.h"

#include <gtest/gtest.h>

namespace brasken {

// An entry covers the host itself and names below it, ignoring case, but only at a dot:
// "api.codehost.example" matches "codehost.example", while "othercodehost.example" merely ends in
// the same letters and does not.
TEST(Proxy, WhichHostsTheNoProxyListLeavesOut) {
  struct Case {
    // An IPv6 host keeps its URL brackets, yet "[::1]" must match the bare entry "::1".
    const char* host;
    // Comma-separated; blanks around an entry don't count, and an empty list bypasses nothing.
    const char* list;
    bool bypassed;
  } cases[] = {
      {"codehost.example", "", false},
      {"codehost.example", "*", true},
      {"codehost.example", "codehost.example", true},
      {"CodeHost.Example", "codehost.example", true},
      {"api.codehost.example", "codehost.example", true},
      {"api.codehost.example", ".codehost.example", true},
      {"othercodehost.example", "codehost.example", false},
      {"codehost.example", "a.example, codehost.example ,b", true},
      {"127.0.0.1", "localhost,127.0.0.1", true},
      {"[::1]", "::1", true},
      {"example", "codehost.example", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::bypassedByList(c.host, c.list), c.bypassed) << c.host << " / " << c.list;
}

}  // namespace brasken
