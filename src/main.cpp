/*
 * Process entry point: hands the arguments to run and returns its status.
 */
#include "src/lib/startup.hpp"

int main(int argc, char** argv) {
  return tovrin::run(argc, argv);
}
