// blockwell-replay: runs a script of moves on the game rules, headless.
#include <iostream>

#include "script.h"

int main() {
  return run_script(std::cin, std::cout, std::cerr);
}
