// Reading, rendering and writing side by side.
#ifndef FX_HOST_KIT_PIPELINE_H
#define FX_HOST_KIT_PIPELINE_H

#include <stdio.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/kit/picture.h"
#include "host/kit/source.h"

// pipeline.cpp: a reader thread per input clip and a writer thread, each
// with a small ring of pictures that change hands by swapping buffers.
// True when more than one core is there to run them.
bool pipelinePays();
struct SourceReader {
    InputSource* source = nullptr;
    std::vector<int> positions;
    int width = 0, height = 0;
    std::vector<HostPicture> slots;
    std::vector<int> found;  // per slot: 1, or 0 when the clip had no frame there
    std::deque<int> ready;  // fetched, in position order
    std::vector<int> spare;
    bool running = false, stop = false, failed = false;
    std::string error;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    ~SourceReader();  // stops the thread, also when an error unwinds past it
};
// Fetches the positions in order, depth pictures ahead.
void readerStart(SourceReader* r, InputSource* s, const std::vector<int>& positions, int width,
                 int height, int depth);
// Swaps the next position's picture into out; as sourceFetchFrame, 1, 0
// when the clip has no frame there (out then holds its last), -1.
int readerNext(SourceReader* r, HostPicture* out, std::string* error);
void readerStop(SourceReader* r);
// readerNext when the reader runs, else sourceFetchFrame.
int pipeFetchFrame(SourceReader* r, InputSource* s, long k, int width, int height,
                   HostPicture* out, std::string* error);
// The same for a caller that takes a clip's last frame for the frames past
// its end: false with an error only.
bool pipeFetch(SourceReader* r, InputSource* s, long k, int width, int height, HostPicture* out,
               std::string* error);
struct FrameWriter {
    FILE* file = nullptr;
    std::vector<HostPicture> slots;
    std::deque<int> queued;
    std::vector<int> spare;
    bool running = false, closing = false, failed = false;
    int error = 0;  // errno of the failed write
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    ~FrameWriter();  // waits for the thread, also when an error unwinds past it
};
void writerStart(FrameWriter* w, FILE* file, int depth);
// Queues the picture as a Y4M frame, swapping a spare buffer into *pic (its
// contents are then undefined); writes it at once when no writer runs.
// False with errno set once any write has failed.
bool writerPut(FrameWriter* w, HostPicture* pic);
// Waits for every queued frame; false with errno set if a write failed.
bool writerFinish(FrameWriter* w);

#endif
