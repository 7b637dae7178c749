// slidepack: makes, shows and unpacks saver data files, and writes test pictures.
#include <iostream>
#include <string>
#include <vector>

#include "tools/slidepack/Render.h"
#include "tools/slidepack/Slidepack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = sv::CommandLineArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  if (!args.empty() && args[0] == "render") {
    // The render command takes C-style arguments; these point into `args`,
    // which outlives the call.
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return sv::SlidepackRender(static_cast<int>(args.size()), pointers.data());
  }
  return sv::SlidepackCommand(args, std::cout, std::cerr);
}
