/*
 * Adds up lengths that are each wrapped in a struct; the sum starts at 0, which is also the total
 * of an empty vector.
 */
#include <map>
#include <string>
#include <vector>

struct meters { double value; };

double total(const std::vector<meters>& lengths) {
  double sum = 0;
  for (int i = 0; i < lengths.size(); ++i) sum += lengths[i].value;
  return sum;
}

int main() {
  std::map<std::string, std::vector<meters>> plan;
  plan["hall"].push_back(2.5);
  return static_cast<int>(total(plan["hall"]));
}
