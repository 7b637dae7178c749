// slidepack: makes, shows and unpacks saver data files, and writes test pictures.
#include <iostream>
#include <string>
#include <vector>

#include "tools/slidepack/Slidepack.h"
#ifndef SV_NO_RENDER
#include "tools/slidepack/Render.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args = sv::CommandLineArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  if (!args.empty() && args[0] == "render") {
#ifdef SV_NO_RENDER
    std::cerr << "slidepack: render is not built\n";
    return sv::kExitError;
#else
    // The render command takes C-style arguments; these point into `args`,
    // which outlives the call.
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return sv::SlidepackRender(static_cast<int>(args.size()), pointers.data());
#endif
  }
  return sv::SlidepackCommand(args, std::cout, std::cerr);
}
