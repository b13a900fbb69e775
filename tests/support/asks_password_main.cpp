// A stand-in for sudo in tests: installed set-user-ID root and run by another user, it asks for
// a password on its terminal with the echo off, as sudo does, and ends 0 when the answer is its
// argument. Its /proc entries are then hidden from the user who runs it, as sudo's are.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int tty = open("/dev/tty", O_RDWR);
  if (tty < 0) return 2;
  termios was{};
  if (tcgetattr(tty, &was) != 0) return 2;
  termios quiet = was;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(tty, TCSAFLUSH, &quiet) != 0) return 2;
  std::string prompt = "[sudo] password for " + std::to_string(getuid()) + ": ";
  if (write(tty, prompt.data(), prompt.size()) < 0) return 2;
  std::string answer;
  char c = 0;
  while (read(tty, &c, 1) == 1 && c != '\n' && c != '\r') answer += c;
  tcsetattr(tty, TCSAFLUSH, &was);
  if (write(tty, "\n", 1) < 0) return 2;
  return answer == argv[1] ? 0 : 1;
}
