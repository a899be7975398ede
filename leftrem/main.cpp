// leftrem: the remainder of a long decimal number, folded in from its most significant digit.
#include "common/frame/program.hpp"
#include "leftrem/fold.hpp"

int main() {
  return remtools::run_program(
      "leftrem", {leftrem::fold_remainder, leftrem::fold_packed, leftrem::fold_digits});
}
