#pragma once
// The fatal error of the preference store: the data folder cannot be written or the store
// cannot be opened at all. Its message names the path and the reason; main() reports it
// and exits non-zero.
#include <stdexcept>
#include <string>

namespace eng {

class PrefStoreError : public std::runtime_error {
  public:
    explicit PrefStoreError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace eng
