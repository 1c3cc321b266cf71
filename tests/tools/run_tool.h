// Runs a tool's command line for the tool tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs a command line and answers its standard output and error; `code` gets the exit status.
inline std::string run(const std::string& command, int& code) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}
