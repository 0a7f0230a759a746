#include <cstdio>

int main() {
  std::fputs("Dapplix: the window is not built yet; the picture core and its tests are.\n", stderr);
  return 1;
}
