// fxhost's command line: the commands, one table of options (name, help,
// type, default, range) and the parser and help texts made from it.
#ifndef FX_HOST_FXHOST_OPTIONS_H
#define FX_HOST_FXHOST_OPTIONS_H

#include <string>
#include <vector>

#include "ease/ease.h"

// Exit status of a usage error.
enum { EXIT_USAGE = 2 };

// What the command line asked for. The option table sets every field; the
// values here are only what a table entry leaves alone.
struct Options {
    std::string command, plugin, pluginsDir, from, to, out;
    bool outGiven = false;
    std::vector<std::string> sets;
    int frames = 0;
    int count = 0, columns = 0, thumb = 0;
    bool fit = false;
    bool overwrite = false;
    bool galleryOnly = false;  // demo
    bool longForm = false, json = false;  // list and info
    bool help = false, version = false;
    std::string helpTopic;  // help COMMAND
    int fields = 1;  // interlaced clips by fields (1) or as frames (0)
    bool framesSet = false;
    int matrix = -1;  // --matrix, -1: by A's height
    int threads = 0;  // --threads, 0: one (transitionThreads)
    std::string offset, duration, codec, crf, ffmpegArgs, pixFmt;  // join
    bool noAudio = false;
    EaseCurve ease;          // --ease, linear unless given
    bool easeAudio = false;  // join: the audio cross-fade on the same curve
    int copy = 0;            // join --copy: 0 off, 1 on, 2 auto
    bool quiet = false, progress = false;
    // sequence
    std::vector<std::string> inputs;
    std::string listFile, transition, still, curve, size, rate, audio;
    int seed = -1;
    int fitMode = 0;  // pad, crop, stretch
    bool audioMix = false;
    bool dryRun = false;  // join --copy and sequence: show the plan, write nothing
};

// Global options may stand before the command; every option may follow
// it; "--name=value" and "--name value" are the same. False with one line.
bool parseArgs(int argc, char** argv, Options* o, std::string* error);
// The tool's usage, and a command's (the tool's when it is not one).
std::string toolUsage();
std::string commandUsage(const std::string& command);

#endif
