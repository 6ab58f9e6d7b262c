#pragma once

#include <string>

// Where the link goes without --dir: where the tool looks for its ports. That is beside this
// program when it runs from a directory of its own (the build tree), and the user's
// configuration directory when it is installed, as the install's marker file
// <bindir>/../share/kv4730-tool/installed-layout says: $XDG_CONFIG_HOME/kv4730-tool when that
// variable is an absolute path, else $HOME/.config/kv4730-tool when HOME is one. A relative
// value is ignored, never taken from the working directory, as the tool does. The configuration
// directory is made when missing, since the link must go in it; when it cannot be, making the
// link fails and says so.
struct LinkDirectory
{
    std::string path;    // empty when the environment names no configuration directory
    std::string problem; // then why: "HOME is not set, and XDG_CONFIG_HOME is empty"
};

LinkDirectory defaultLinkDirectory();
