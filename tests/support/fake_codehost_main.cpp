// A fake code host for end-to-end runs of the real launcher: serves a folder (see
// codehost::tree) on 127.0.0.1 until it gets SIGINT or SIGTERM (or is ended).
//   fake-codehost PORT ROOT
// It prints "listening on http://127.0.0.1:PORT" once it accepts connections.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "codehost.h"

using namespace brasken;

namespace {

volatile std::sig_atomic_t stopNow = 0;

extern "C" void onSignal(int) { stopNow = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake-codehost PORT ROOT\n");
    return 2;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    codehost::Server host(static_cast<uint16_t>(std::atoi(argv[1])));
    host.prefix("/", codehost::tree(argv[2]));
    std::printf("listening on %s\n", host.base().c_str());
    std::fflush(stdout);
    while (!stopNow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-codehost: %s\n", e.what());
    return 1;
  }
  return 0;
}
