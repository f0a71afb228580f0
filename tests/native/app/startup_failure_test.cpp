// Start-up failures end the process with status 101 and a message on standard
// error, never a dialog.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the command through the shell with standard error merged into the output and reads that
// output in 512-byte chunks. Status is -1 when the pipe could not be opened or the process did not
// exit normally.
Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) outcome.output += buffer.data();
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Clearing both display variables and the automation one leaves the binary with no display, so it
// must end with status 101 and print the expected start-failure prefix.
TEST(StartupFailure, NoDisplayStopsWithTheStartFailureMessage) {
  const Outcome outcome =
      run(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u TOVRIN_AUTOMATION '") + TOVRIN_BINARY + "'");
  EXPECT_EQ(outcome.status, 101) << outcome.output;
  EXPECT_NE(outcome.output.find("Tovrin 启动失败: "), std::string::npos) << outcome.output;
}

}  // namespace
