// --open: the desktop's browser on the tuning page, through xdg-open.
#pragma once

#include <string>

namespace harnox {
namespace cli {

// Starts xdg-open on url and lets it run; warns on standard error when it
// cannot be started (a machine without a desktop).
void OpenInBrowser(const std::string& url);

}  // namespace cli
}  // namespace harnox
