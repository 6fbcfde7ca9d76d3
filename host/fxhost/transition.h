// What render, sheet and demo share: the plug-in set up, the inputs opened,
// and one transition rendered into the outputs.
#ifndef FX_HOST_FXHOST_TRANSITION_H
#define FX_HOST_FXHOST_TRANSITION_H

#include <string>
#include <vector>

#include "host/fxhost/options.h"
#include "host/kit/encoder.h"
#include "host/kit/outfile.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/kit/source.h"

// Where the pictures of one run go.
struct Outputs {
    bool y4m = false;
    OutFile y4mFile;          // or stdout when y4mStdout
    bool y4mStdout = false;
    bool encoded = false;     // the Y4M goes into ffmpeg (encoder), not y4mFile
    Encoder encoder;
    bool png = false;         // a PNG sequence, or one picture
    PngSequence seq;          // the sequence when pngSingle is empty
    std::string pngSingle;    // the one picture's name
    std::vector<int> sheetAt; // positions kept for a sheet
    std::vector<HostPicture> sheetPics;
    std::vector<std::string> sheetCaptions;  // of an eased run: "3: 40/97"
    bool sheetOnly = false;   // render only the sheet's positions
    ColorMatrix matrix = MATRIX_601;  // of PNG pictures
};
void abandonOutputs(Outputs* out);
// Renders one transition of plug-in p from a (and b) into the outputs.
// An interlaced A is rendered field by field unless fields is off; the
// pictures are placed on the curve ease (none: linear).
bool renderTransition(Plugin* p, InputSource* a, InputSource* b, int length, bool fit,
                      Outputs* out, std::string* error, bool fields = true,
                      const EaseCurve* ease = nullptr);
// The sheet of the pictures kept in out, as a PNG at path; the title names
// the curve unless it is linear.
bool writeSheet(const Plugin& p, Outputs* out, int length, int columns, int thumb,
                const std::string& path, std::string* error, const EaseCurve* ease = nullptr);

// True when a plug-in name (not a path) is in none of the folders, by
// itself or as the catalogue's other names: a usage error.
bool pluginNameUnknown(const std::vector<std::string>& dirs, const std::string& name);
// Loads the plug-in and applies the settings: 0, or the exit code after
// printing the one line (an unknown name or a bad setting is a usage error).
int setupPlugin(const Options& o, Plugin* p);
// Instances to render a transition of frames on: --threads, else the cores
// this process may run on, at most 8; never more than the frames.
int transitionThreads(const Options& o, int frames);
// Loads the instances beyond the first for that many threads.
bool addInstances(const Options& o, Plugin* p, int frames, std::string* error);
bool openInputs(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                std::string* error);
// Without --frames a transition lasts as long as the shorter clip whose
// length is known (a file's); a stream's is not known before its end.
bool transitionLength(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                      int* frames, std::string* error);
// The rest of a longer clip is read, not cut off, so that its producer
// finishes well.
bool finishInputs(InputSource* a, InputSource* b, std::string* error);
// The settings as "  NAME=VALUE" for each parameter.
std::string settingsText(const Plugin& p);
// True when s ends in tail, ignoring case.
bool endsWith(const std::string& s, const char* tail);

#endif
