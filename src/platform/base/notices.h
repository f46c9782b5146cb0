#pragma once
// Notices for the player that the program has before any panel exists (a
// crash the last run left behind): the front end takes them when it can show them.
#include <string>
#include <vector>

namespace eng {

class Notices {
  public:
    static void post(std::string text);
    // The notices not yet taken, oldest first; empties the list.
    static std::vector<std::string> take();
};

}  // namespace eng
