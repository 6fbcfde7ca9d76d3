// fxhost: lists, describes and renders transition plug-ins on stills and
// clips, makes contact sheets and the demo of all ten plug-ins.
//
// A transition of length N is one run: BEGIN, RENDER at positions 0 to
// N - 1 (each with length N), END. Picture k of a clip feeds position k.
//
// Exit codes: 0 success, 2 a usage error (options, names, settings), 1
// anything else; 128 plus the signal number after an interrupt, 141 when
// standard output is a pipe that closed.
#include <errno.h>
#include <malloc.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "host/fxhost/commands.h"
#include "host/fxhost/joincopy.h"
#include "host/fxhost/sequencecopy.h"
#include "host/fxhost/options.h"
#include "host/kit/cleanup.h"
#include "host/kit/plugin.h"
#include "host/kit/progress.h"

static const char toolVersion[] = "1.1";

int fail(const std::string& message) {
    fprintf(stderr, "fxhost: %s\n", message.c_str());
    return 1;
}

int usageFail(const std::string& message) {
    fprintf(stderr, "fxhost: %s\n", message.c_str());
    return EXIT_USAGE;
}

static int showVersion(const Options& o) {
    printf("fxhost %s\n", toolVersion);
    std::string from = !o.pluginsDir.empty()        ? "--plugins"
                       : getenv("FXHOST_PLUGINS") ? "FXHOST_PLUGINS"
                                                  : "beside the tool";
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    std::string list;
    for (const std::string& d : dirs) list += (list.empty() ? "" : ":") + d;
    printf("plug-ins: %s (%s)\n", list.c_str(), from.c_str());
    return 0;
}

static int run(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parseArgs(argc, argv, &o, &error)) {
        fprintf(stderr, "fxhost: %s\n%s", error.c_str(),
                argc < 2 ? toolUsage().c_str() : "");
        return EXIT_USAGE;
    }
    if (o.help || o.command == "help") {
        fputs(commandUsage(o.command == "help" ? o.helpTopic : o.command).c_str(), stdout);
        return 0;
    }
    if (o.version) return showVersion(o);
    if (o.command == "list") return cmdList(o);
    if (o.command == "info") return cmdInfo(o);
    if (o.command == "render") return cmdRender(o);
    if (o.command == "sheet") return cmdSheet(o);
    if (o.command == "join") return cmdJoinCopy(o);
    if (o.command == "sequence") return cmdSequenceCopy(o);
    return cmdDemo(o);
}

// Whatever a command printed must have reached standard output. A run
// that wrote nothing there has nothing to report, and one whose outputs are
// in place stays a success: the line says what was lost.
static int checkStdout(int code) {
    bool wrote = __fpending(stdout) > 0 || ferror(stdout);
    errno = 0;
    bool ok = fflush(stdout) == 0 && !ferror(stdout);
    int why = errno;
    if (fclose(stdout) != 0 && ok && wrote) ok = false, why = errno;
    if (ok) return code;
    if (code != 0) return code;  // the failure has had its one line
    if (cleanupIsCommitted()) {
        fprintf(stderr, "fxhost: note: the output is complete, but writing to standard output "
                        "failed: %s\n", why ? strerror(why) : "write error");
        return 0;
    }
    if (why == EPIPE) return 141;  // the reader went away: end quietly, as on SIGPIPE
    fprintf(stderr, "fxhost: writing to standard output failed: %s\n",
            why ? strerror(why) : "write error");
    return 1;
}

int main(int argc, char** argv) {
    cleanupInstall();
    // Plug-ins take a scratch picture from malloc for every render and give
    // it back after. By default the first ones are mapped and unmapped and
    // a freed top of the heap is handed back to the system, so the same
    // pages fault in again; the heap keeps them instead. Our own pictures
    // have mappings of their own (pictureAlloc).
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Pictures up to 8192 x 8192 can exhaust a 32-bit address space; the
    // registry still knows every temporary file to remove.
    try {
        return checkStdout(run(argc, argv));
    } catch (const std::bad_alloc&) {
        cleanupNow();
        return fail("out of memory");
    } catch (const std::exception& e) {
        // Threads that cannot start, and the like.
        cleanupNow();
        return fail(std::string("cannot go on: ") + e.what());
    }
}
