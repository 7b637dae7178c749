// Where an error that escapes an event handler is shown: the platform's error
// box. The settings dialog reports through it.
#pragma once

#include <string>

namespace sv {

class IErrorReporter {
 public:
  virtual ~IErrorReporter() = default;
  // Shows the message and returns when the user has dismissed it.
  virtual void ShowError(const std::string& message) = 0;
};

}  // namespace sv
