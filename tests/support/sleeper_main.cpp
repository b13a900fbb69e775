// A program that marks its start in a file and then sleeps for the seconds it is given: a
// setup's helper that would outlive it, for the Windows program's tests under Wine.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ofstream(argv[1]) << "started\n";
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
  return 0;
}
