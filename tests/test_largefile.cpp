// Files past 2 and 4 GiB through the host modules, which a 32-bit build
// without 64-bit file offsets can neither write nor read nor seek in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/kit/outfile.h"
#include "host/kit/picture.h"
#include "host/kit/y4m.h"

namespace {

const uint64_t GiB = (uint64_t)1 << 30;

std::string tempPath(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

// A picture whose every byte depends on its place and a seed.
void testPicture(int w, int h, int seed, HostPicture* pic) {
    Planar p;
    planarResize(&p, w, h);
    for (size_t i = 0; i < p.y.size(); i++) {
        p.y[i] = (uint8_t)(16 + (i * 7 + seed) % 200);
        p.cb[i] = p.cr[i] = (uint8_t)(16 + (i / 2 * 3 + seed) % 200);
    }
    planarToPicture(p, pic);
}

// A sparse clip of 4096 x 4096 4:4:4 frames (48 MiB each) reaching past
// 4.5 GiB: only the frame headers and the last frame's first bytes are
// written. Counting seeks over every frame; skipping reaches the last one.
TEST(LargeFiles, SparseY4mOver4GiBIsCountedSteppedThroughAndRead) {
    std::string path = tempPath("fxhost-sparse-");
    const std::string header = "YUV4MPEG2 W4096 H4096 F25:1 Ip C444\n";
    const uint64_t frame = 6 + (uint64_t)3 * 4096 * 4096;
    const long frames = (long)((GiB * 9 / 2) / frame) + 1;
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, header.data(), header.size()), (ssize_t)header.size());
    for (long k = 0; k < frames; k++)
        ASSERT_EQ(pwrite(fd, "FRAME\n", 6, (off_t)(header.size() + k * frame)), 6) << k;
    const off_t last = (off_t)(header.size() + (frames - 1) * frame + 6);
    ASSERT_EQ(pwrite(fd, "\x51\x52\x53", 3, last), 3);
    ASSERT_EQ(ftruncate(fd, (off_t)(header.size() + frames * frame)), 0);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_GT((uint64_t)st.st_size, GiB * 4);

    Y4mReader r;
    std::string error;
    ASSERT_TRUE(y4mOpen(path, &r, &error)) << error;
    EXPECT_EQ(y4mCount(&r, &error), frames) << error;
    for (long k = 0; k < frames - 1; k++) ASSERT_EQ(y4mSkip(&r, &error), 1) << k << ": " << error;
    Planar p;
    ASSERT_EQ(y4mRead(&r, &p, &error), 1) << error;
    EXPECT_EQ(p.y[0], 0x51);
    EXPECT_EQ(p.y[1], 0x52);
    EXPECT_EQ(p.y[2], 0x53);
    EXPECT_EQ(p.y[3], 0);
    EXPECT_EQ(y4mRead(&r, &p, &error), 0) << error;
    y4mClose(&r);
    unlink(path.c_str());
}

// A frame written past 2.5 GiB into a sparse output and committed.
TEST(LargeFiles, WritesPast2GiBIntoASparseTarget) {
    std::string path = tempPath("fxhost-far-") + ".y4m";
    OutFile out;
    std::string error;
    ASSERT_TRUE(outOpen(path, &out, &error)) << error;
    HostPicture pic;
    testPicture(64, 8, 3, &pic);
    const off_t at = (off_t)(GiB * 5 / 2);
    ASSERT_EQ(fseeko(out.file, at, SEEK_SET), 0);
    ASSERT_TRUE(y4mWriteFrame(out.file, pic));
    ASSERT_TRUE(outCommit(&out, &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ((uint64_t)st.st_size, (uint64_t)at + 6 + 64 * 8 * 2);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fseeko(f, at, SEEK_SET), 0);
    char head[6];
    ASSERT_EQ(fread(head, 1, 6, f), 6u);
    EXPECT_EQ(std::string(head, 6), "FRAME\n");
    fclose(f);
    unlink(path.c_str());
}

// 2.5 GiB of real frames, written by the Y4M writer (one frame encoded,
// its bytes repeated) and read back: counted, the first and the last
// frames decoded.
TEST(LargeFiles, Y4mOf2point5GiBIsWrittenAndReadBack) {
    std::string path = tempPath("fxhost-big-") + ".y4m";
    const int w = 2048, h = 1024;
    HostPicture first, other;
    testPicture(w, h, 1, &first);
    testPicture(w, h, 2, &other);
    Y4mInfo info;
    info.width = w;
    info.height = h;
    OutFile out;
    std::string error;
    ASSERT_TRUE(outOpen(path, &out, &error)) << error;
    ASSERT_TRUE(y4mWriteHeader(out.file, info));
    ASSERT_TRUE(y4mWriteFrame(out.file, first));
    // The other frame once through the writer, then its bytes again.
    char* buf = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&buf, &size);
    ASSERT_TRUE(mem && y4mWriteFrame(mem, other));
    fclose(mem);
    std::string bytes(buf, size);
    free(buf);
    const size_t frame = 6 + (size_t)w * h * 2;
    ASSERT_EQ(bytes.size(), frame);
    const long frames = (long)((GiB * 5 / 2) / frame) + 1;
    for (long k = 1; k < frames; k++)
        ASSERT_EQ(fwrite(bytes.data(), 1, frame, out.file), frame) << k;
    ASSERT_TRUE(outCommit(&out, &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_GT((uint64_t)st.st_size, GiB * 5 / 2);

    Y4mReader r;
    ASSERT_TRUE(y4mOpen(path, &r, &error)) << error;
    EXPECT_EQ(y4mCount(&r, &error), frames) << error;
    Planar p, expect;
    ASSERT_EQ(y4mRead(&r, &p, &error), 1) << error;
    pictureToPlanar(first, &expect);
    EXPECT_TRUE(p.y == expect.y && p.cb == expect.cb);
    for (long k = 1; k < frames - 1; k++) ASSERT_EQ(y4mSkip(&r, &error), 1) << k << ": " << error;
    ASSERT_EQ(y4mRead(&r, &p, &error), 1) << error;
    pictureToPlanar(other, &expect);
    EXPECT_TRUE(p.y == expect.y && p.cr == expect.cr);
    EXPECT_EQ(y4mRead(&r, &p, &error), 0);
    y4mClose(&r);

    unlink(path.c_str());
}

}  // namespace
