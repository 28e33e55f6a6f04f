// make_project DIR SAMPLES FEATURES: writes a generated project of a user's size into DIR (see
// generated_project.h), for trying the dashboard and measuring it on real sizes (the demo
// project is small), and prints the project-paths text. The values come from a fixed seed.
#include <iostream>
#include <string>

#include "generated_project.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_project DIR SAMPLES FEATURES\n";
    return 2;
  }
  std::cout << kalvora::bench::write_generated_project(argv[1], std::stoi(argv[2]), std::stoi(argv[3])) << "\n";
  return 0;
}
