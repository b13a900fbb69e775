// The fake code host's sockets on POSIX systems.
#include "netsock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brasken {

namespace codehost::net {

// Opens, accepts and connects TCP sockets on the loopback address and moves bytes over them,
// carrying file descriptors in the wider Sock type. A listener comes from listenLoopback and goes
// to acceptWithin; the connection that gives, like one from connectLoopback, is used with recvSome
// and sendSome and ended with closeSock. Descriptors are made close-on-exec, so programs the
// process starts do not inherit them. A failed setup closes its descriptor before returning none,
// which leaves the caller nothing to release.
Sock listenLoopback(uint16_t port, uint16_t& bound, std::string& err) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = std::string("socket: ") + std::strerror(errno);
    return none;
  }
  // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in TIME_WAIT.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
    // The message is built before close, which may overwrite errno.
    err = "listening on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return none;
  }
  // With port 0 the system picks the port in bind, so the real number is read back from the
  // socket.
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  bound = ntohs(a.sin_port);
  return fd;
}

Sock connectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return none;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return none;
  }
  return fd;
}

Sock acceptWithin(Sock listener, int ms) {
  pollfd p = {static_cast<int>(listener), POLLIN, 0};
  if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return none;
  int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? none : fd;
}

long recvSome(Sock s, char* buf, size_t n) {
  for (;;) {
    ssize_t r = recv(static_cast<int>(s), buf, n, 0);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

long sendSome(Sock s, const char* data, size_t n) {
  for (;;) {
    // MSG_NOSIGNAL: a client that hung up must not kill the test process with SIGPIPE.
    ssize_t r = send(static_cast<int>(s), data, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

void shutdownBoth(Sock s) { shutdown(static_cast<int>(s), SHUT_RDWR); }

void closeSock(Sock s) { close(static_cast<int>(s)); }

}  // namespace codehost::net

}  // namespace brasken
