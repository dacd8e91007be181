#pragma once

#include <string>

// The folder the default show is installed to: share/velmora/show under the install prefix.
// A program installed with the show looks there when it was given no show folder and the
// current folder holds none. Taken beside the running program first (its folder/../share/
// velmora/show, so a tree installed under another prefix or a DESTDIR finds its own show),
// else the folder the build was configured to install to.
std::string installedShowFolder();
