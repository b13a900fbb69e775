// The fake code host's sockets on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "netsock.h"

#include "platform/win.h"

namespace brasken {

namespace codehost::net {

namespace {

// Winsock must be started once per process before the first socket.
bool started() {
  // The static's initialiser runs once, even when several threads call at the same time. Later
  // calls return the stored result, so a failed start is not tried again.
  static bool ok = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  return ok;
}

}  // namespace

Sock listenLoopback(uint16_t port, uint16_t& bound, std::string& err) {
  if (!started()) {
    err = "WSAStartup failed";
    return none;
  }
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes started with handle inheritance from holding
  // the port open.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    err = "socket: " + os::winErrorText(static_cast<DWORD>(WSAGetLastError()));
    return none;
  }
  // Exclusive use: on Windows SO_REUSEADDR would let a second server steal the port.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0) {
    // The error is read before closesocket, which may replace it.
    err = "listening on 127.0.0.1:" + std::to_string(port) + ": " +
          os::winErrorText(static_cast<DWORD>(WSAGetLastError()));
    closesocket(s);
    return none;
  }
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  bound = ntohs(a.sin_port);
  // The cast keeps the handle's bits; INVALID_SOCKET has all of them set and would equal none, so
  // a valid socket cannot be mistaken for it.
  return static_cast<Sock>(s);
}

Sock connectLoopback(uint16_t port) {
  // A client may connect before this process has made any listener, so Winsock is started here
  // too.
  if (!started()) return none;
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return none;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return none;
  }
  return static_cast<Sock>(s);
}

Sock acceptWithin(Sock listener, int ms) {
  // A waiting connection shows on a listening socket as POLLRDNORM.
  WSAPOLLFD p = {static_cast<SOCKET>(listener), POLLRDNORM, 0};
  if (WSAPoll(&p, 1, ms) <= 0 || !(p.revents & POLLRDNORM)) return none;
  SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? none : static_cast<Sock>(s);
}

long recvSome(Sock s, char* buf, size_t n) {
  // Winsock takes the length as an int, so n must fit in one.
  int r = recv(static_cast<SOCKET>(s), buf, static_cast<int>(n), 0);
  return r == SOCKET_ERROR ? -1 : r;
}

long sendSome(Sock s, const char* data, size_t n) {
  // The count may be below n, and the caller then sends the rest. Windows has no SIGPIPE, so no
  // flag is needed here.
  int r = send(static_cast<SOCKET>(s), data, static_cast<int>(n), 0);
  return r == SOCKET_ERROR ? -1 : r;
}

void shutdownBoth(Sock s) { shutdown(static_cast<SOCKET>(s), SD_BOTH); }

void closeSock(Sock s) { closesocket(static_cast<SOCKET>(s)); }

}  // namespace codehost::net

}  // namespace brasken
