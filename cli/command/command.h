// The harnox command as a function of its arguments, for main and tests.
#pragma once

#include <string>
#include <vector>

namespace harnox {
namespace cli {

// Exit status: 0 success, 1 the module refused the clip or a stream failed,
// 2 usage. Messages go to standard error.
int RunCommand(const std::vector<std::string>& arguments);

}  // namespace cli
}  // namespace harnox
