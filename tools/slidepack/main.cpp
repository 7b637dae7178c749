// slidepack: makes, shows and unpacks saver data files, and writes test pictures.
#include <iostream>
#include <string>
#include <vector>

#include "tools/slidepack/Slidepack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = sv::CommandLineArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  return sv::SlidepackCommand(args, std::cout, std::cerr);
}
