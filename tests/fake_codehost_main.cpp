// A fake code host for end-to-end runs of the real launcher: serves a folder (see
// codehost::tree) on 127.0.0.1 until it gets SIGINT or SIGTERM.
//   fake-codehost PORT ROOT
// It prints "listening on http://127.0.0.1:PORT" once it accepts connections.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "codehost.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake-codehost PORT ROOT\n");
    return 2;
  }
  // The signals are taken by sigwait, so every thread must have them blocked.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  try {
    codehost::Server host(static_cast<uint16_t>(std::atoi(argv[1])));
    host.prefix("/", codehost::tree(argv[2]));
    std::printf("listening on %s\n", host.base().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-codehost: %s\n", e.what());
    return 1;
  }
  return 0;
}
