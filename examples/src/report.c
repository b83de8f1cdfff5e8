/*
 * Passes the counts 3 and 1 to print_summary, then returns 0.
 */
#include <stdio.h>

void print_summary(int passed, int failed);

int main(void) {
  print_summary(3, 1);
  return 0;
}
