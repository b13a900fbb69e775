// The few socket calls of the fake code host, one form per system (netsock_posix.cpp,
// netsock_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brasken {

namespace codehost::net {

using Sock = intptr_t;
constexpr Sock none = -1;

// A socket listening on 127.0.0.1:port (0 takes a free port, told in bound); none with a
// message in err when that fails.
Sock listenLoopback(uint16_t port, uint16_t& bound, std::string& err);
// A connection to 127.0.0.1:port; none when it cannot be made.
Sock connectLoopback(uint16_t port);
// A new connection, waiting at most ms; none when none came or on an error.
Sock acceptWithin(Sock listener, int ms);
// Bytes read or written, 0 at the end of the stream, below 0 on an error; interrupted calls
// are retried, and a peer that hung up never raises a signal.
long recvSome(Sock s, char* buf, size_t n);
long sendSome(Sock s, const char* data, size_t n);
// Wakes whatever waits on the socket.
void shutdownBoth(Sock s);
void closeSock(Sock s);

}  // namespace codehost::net

}  // namespace brasken
