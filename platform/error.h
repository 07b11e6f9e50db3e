// The errors Quillane reports.
#pragma once

#include <stdexcept>

namespace quillane {

/// The base of every error Quillane reports; what() is the readable message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillane
