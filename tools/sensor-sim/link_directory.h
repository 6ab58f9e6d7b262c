#pragma once

#include <string>

// Where the link goes without --dir: where the tool looks for its ports. That is beside this
// program when it runs from a directory of its own (the build tree), and the user's
// configuration directory ($XDG_CONFIG_HOME/kv4730-tool, else ~/.config/kv4730-tool, as Qt
// names it for the tool) when it is installed, as the install's marker file
// <bindir>/../share/kv4730-tool/installed-layout says. The configuration directory is made when
// missing, since the link must go in it; when it cannot be, making the link fails and says so.
std::string defaultLinkDirectory();
