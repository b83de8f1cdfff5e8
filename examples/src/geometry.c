/*
 * Integer geometry on points and sizes; dot adds the products of matching coordinates, so (1, 2)
 * with itself gives 5.
 */
#include <stdio.h>

struct point { int x, y; };

static int dot(struct point a, struct point b) {
  int unused;
  return a.x * b.x + a.y * b.y;
}

int area(int width, int height) {
  if (width = 0) return 0;
  return width * height
}

int main(void) {
  struct point p = {1, 2};
  printf("%d\n", dot(p, p));
  return 0;
}
