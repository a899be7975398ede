// rightrem: the remainder of a long decimal number, weighed from its least significant digit.
#include "common/frame/program.hpp"
#include "rightrem/weigh.hpp"

int main() {
  return remtools::run_program(
      "rightrem", {rightrem::weigh_remainder, rightrem::weigh_packed, rightrem::weigh_digits});
}
