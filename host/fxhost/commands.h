// fxhost's commands, one file each; each returns the exit status after at
// most one line on a failure.
#ifndef FX_HOST_FXHOST_COMMANDS_H
#define FX_HOST_FXHOST_COMMANDS_H

#include <string>

#include "host/fxhost/options.h"

int cmdList(const Options& o);    // list.cpp
int cmdInfo(const Options& o);    // list.cpp
int cmdRender(const Options& o);  // render.cpp
int cmdSheet(const Options& o);   // sheet.cpp
int cmdJoin(const Options& o);    // join.cpp
int cmdDemo(const Options& o);    // demo.cpp

// "fxhost: MESSAGE" on standard error; 1, or EXIT_USAGE for a usage error.
int fail(const std::string& message);
int usageFail(const std::string& message);

#endif
