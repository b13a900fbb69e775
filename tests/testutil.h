// Shared test helpers: private temporary folders, files, environment, and child processes.
#pragma once

#include <map>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (making its folders) and gives its full path.
  std::string write(const std::string& rel, const std::string& content = "") const;
  std::string mkdir(const std::string& rel) const;

 private:
  std::string path_;
};

// Sets environment variables for the life of the object, restoring the old values after.
class ScopedEnv {
 public:
  ScopedEnv(std::map<std::string, std::string> vars);  // an empty value unsets
  ~ScopedEnv();

 private:
  std::map<std::string, std::pair<bool, std::string>> old_;
};

struct Run {
  int status = -1;   // exit status, or 128 + signal
  std::string out;   // standard output
  std::string err;   // standard error
  bool timedOut = false;
};
// Runs a program to its end (killed after timeoutSec) with env changes ("" unsets).
Run runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               int timeoutSec = 30);

std::string slurp(const std::string& path);
