// fxbench --host: times `fxhost render` from two Y4M files to standard
// output (sent to /dev/null) for each plug-in, and in the same run the I/O
// floor (both inputs read and one output of the same size written, no
// conversion) and ffmpeg's xfade fade and zoomin on one thread. Every
// program is a child process on the core the bench started on; each is run
// several times and its median wall time and largest peak memory are kept.
// With --cores N (4 unless given) of them, each plug-in is also timed on N
// cores with --threads N: its wall time against the one-core run's, and
// its processor time (user and system) against the one-core run's, each
// also a frame; and beside them N one-core processes at once, each
// rendering a share of the frames, which is the most N instances could
// get from the machine. The floor, the one-core run and the N-core run go by turns,
// and fxhost's ratios are to the floor measured beside it, so that a
// shared machine that slows down for a while slows all of them alike.
#include "catalog/catalog.h"
#include "host/kit/names.h"
#include "host/fxbench/fxbench_host.h"
#include "host/kit/process.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>


namespace {

struct Timing {
    bool ok = false;
    double seconds = 0;  // median wall time
    double cpu = 0;      // median processor time, user and system
    double peakMb = 0;   // largest peak resident set
};

double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Waits for a child: its peak resident set and its processor time (user
// and system); false, said in one line, unless it exited with 0.
bool reap(ChildProcess* c, const std::string& name, double* peakMb, double* cpu) {
    struct rusage ru = {};
    int status = childWait(c, &ru);
    *peakMb = ru.ru_maxrss / 1024.0;
    *cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    std::string line = childLastLine(*c);
    childStop(c);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "fxbench: %s failed (status %d): %s\n", name.c_str(), status,
                line.c_str());
        return false;
    }
    return true;
}

// Runs argv once with standard input from and standard output to
// /dev/null; false unless it exits with 0.
bool runOnce(const std::vector<std::string>& args, double* seconds, double* peakMb,
             double* cpu = nullptr) {
    ChildProcess c;
    std::string error;
    double start = now();
    if (!childStart(args, -1, -1, &c, &error)) {
        fprintf(stderr, "fxbench: %s\n", error.c_str());
        return false;
    }
    double used;
    bool ok = reap(&c, args[0], peakMb, cpu ? cpu : &used);
    *seconds = now() - start;
    return ok;
}

// Runs args once in each of the cores, one process on each at the same
// time: the wall time until the last ends, the processor time of all.
bool runApart(const std::vector<std::string>& args, const cpu_set_t& cores, double* seconds,
              double* peakMb, double* cpu) {
    cpu_set_t home;
    sched_getaffinity(0, sizeof home, &home);
    std::vector<ChildProcess> children;
    children.reserve(CPU_SETSIZE);
    std::string error;
    bool ok = true;
    double start = now();
    for (int c = 0; c < CPU_SETSIZE && ok; c++) {
        if (!CPU_ISSET(c, &cores)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        sched_setaffinity(0, sizeof one, &one);
        children.emplace_back();
        ok = childStart(args, -1, -1, &children.back(), &error);
        if (!ok) children.pop_back();
    }
    sched_setaffinity(0, sizeof home, &home);
    if (!ok) fprintf(stderr, "fxbench: %s\n", error.c_str());
    *peakMb = *cpu = 0;
    for (ChildProcess& c : children) {
        double peak, used;
        ok = reap(&c, args[0], &peak, &used) && ok;
        *peakMb = std::max(*peakMb, peak);
        *cpu += used;
    }
    *seconds = now() - start;
    return ok;
}

// One program of a turn: its arguments and the cores it runs on (null:
// the bench's own); apart, one process on each of them at once.
struct Turn {
    std::vector<std::string> args;
    const cpu_set_t* cores = nullptr;
    bool apart = false;
};

// Runs the floor and each program by turns, runs times each, so that all
// meet the same state of a shared machine; each program's timing, and in
// floor the floor's beside them. A program with cores runs on those and
// everything else on the bench's own core, home.
std::vector<Timing> timeByTurns(const std::vector<Turn>& turns,
                                const std::vector<std::string>& floorArgs, int runs,
                                Timing* floor, const cpu_set_t* home) {
    std::vector<Timing> t(turns.size());
    std::vector<std::vector<double>> times(turns.size()), cpus(turns.size());
    std::vector<double> floors;
    std::vector<bool> failed(turns.size(), false);
    for (int k = 0; k < runs; k++) {
        double fs, fmb;
        if (!runOnce(floorArgs, &fs, &fmb)) return t;
        floors.push_back(fs);
        floor->peakMb = std::max(floor->peakMb, fmb);
        // Every other round backwards, so that no program always follows
        // the same one (and meets the memory it left).
        for (size_t j = 0; j < turns.size(); j++) {
            const size_t i = k % 2 ? turns.size() - 1 - j : j;
            if (failed[i]) continue;
            double s, mb, c;
            bool ok;
            if (turns[i].apart) {
                ok = runApart(turns[i].args, *turns[i].cores, &s, &mb, &c);
            } else {
                if (turns[i].cores) sched_setaffinity(0, sizeof *turns[i].cores, turns[i].cores);
                ok = runOnce(turns[i].args, &s, &mb, &c);
                if (turns[i].cores) sched_setaffinity(0, sizeof *home, home);
            }
            if (!ok) {
                failed[i] = true;
                continue;
            }
            times[i].push_back(s);
            cpus[i].push_back(c);
            t[i].peakMb = std::max(t[i].peakMb, mb);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (size_t i = 0; i < turns.size(); i++) {
        if (failed[i]) continue;
        t[i].seconds = median(times[i]);
        t[i].cpu = median(cpus[i]);
        t[i].ok = true;
    }
    floor->seconds = median(floors);
    floor->ok = true;
    return t;
}

Timing timeRuns(const std::vector<std::string>& args, int runs) {
    Timing t;
    std::vector<double> times;
    for (int k = 0; k < runs; k++) {
        double s, mb;
        if (!runOnce(args, &s, &mb)) return t;
        times.push_back(s);
        t.peakMb = std::max(t.peakMb, mb);
    }
    std::sort(times.begin(), times.end());
    t.seconds = times[times.size() / 2];
    t.ok = true;
    return t;
}

bool haveProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::string p = path ? path : "";
    size_t at = 0;
    while (at <= p.size()) {
        size_t end = p.find(':', at);
        if (end == std::string::npos) end = p.size();
        std::string f = p.substr(at, end - at) + "/" + name;
        if (access(f.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A 4:2:2 clip of n frames from one of ffmpeg's test sources.
bool makeClip(const std::string& path, const std::string& source, int w, int h, int n) {
    if (fileExists(path)) return true;
    std::string lavfi = source + "=size=" + std::to_string(w) + "x" + std::to_string(h) +
                        ":rate=25";
    double s, mb;
    return runOnce({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", lavfi,
                    "-frames:v", std::to_string(n), "-pix_fmt", "yuv422p", "-f",
                    "yuv4mpegpipe", "-y", path},
                   &s, &mb);
}

// The usage text: on standard output for --help, else on standard error
// as a usage error.
int usage(bool help = false) {
    fprintf(help ? stdout : stderr,
            "usage: fxbench --host [PLUGIN ...] [--size WxH ...] [--frames N] [--runs R]\n"
            "                      [--cores C] [--work DIR]\n"
            "  times fxhost render from two Y4M clips to /dev/null against the I/O floor\n"
            "  and ffmpeg's xfade (fade, zoomin) on one core, and fxhost --threads C on\n"
            "  C cores when the bench may use that many (C defaults to 4), beside C\n"
            "  one-core processes at once, each rendering N/C frames; sizes default\n"
            "  to 720x576 and 1920x1080, N to 100, R to 3; clips are made with ffmpeg in\n"
            "  DIR (kept) or in a temporary folder (removed)\n");
    return help ? 0 : 2;
}

}  // namespace

int ioFloor(const char* a, const char* b) {
    Y4mReader ra, rb;
    std::string error;
    if (!y4mOpen(a, &ra, &error) || !y4mOpen(b, &rb, &error)) {
        fprintf(stderr, "fxbench: %s\n", error.c_str());
        return 1;
    }
    Y4mInfo info = ra.info;
    fprintf(stdout, "YUV4MPEG2 W%d H%d F%s I%s A%s C%s\n", info.width, info.height,
            info.rate.c_str(), info.interlace.c_str(), info.aspect.c_str(),
            info.chroma.c_str());
    Y4mFrame fa, fb;
    int ga, gb = 1;
    while ((ga = y4mReadFrame(&ra, &fa, &error)) == 1) {
        if (gb == 1) gb = y4mReadFrame(&rb, &fb, &error);
        if (gb < 0 || !y4mWriteRaw(stdout, fa)) break;
    }
    bool ok = ga == 0 && gb >= 0 && fflush(stdout) == 0;
    if (!ok) fprintf(stderr, "fxbench: I/O floor failed: %s\n", error.c_str());
    y4mClose(&ra);
    y4mClose(&rb);
    return ok ? 0 : 1;
}

int hostBench(int argc, char** argv, const std::string& binDir, const std::string& pluginDir) {
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> sizes;
    int frames = 100, runs = 3, coreCount = 4;
    std::string work;
    for (int k = 0; k < argc; k++) {
        std::string a = argv[k];
        bool more = k + 1 < argc;
        if (a == "--help" || a == "-h") return usage(true);
        if (a == "--size" && more) {
            int w, h;
            if (sscanf(argv[++k], "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 ||
                h > 4096)
                return usage();
            sizes.push_back({w, h});
        } else if (a == "--cores" && more) {
            coreCount = atoi(argv[++k]);
            if (coreCount < 2 || coreCount > 64) return usage();
        } else if ((a == "--frames" || a == "--runs") && more) {
            int n = atoi(argv[++k]);
            if (n < 1 || n > 10000) return usage();
            (a == "--frames" ? frames : runs) = n;
        } else if (a == "--work" && more) {
            work = argv[++k];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            names.push_back(a);
        }
    }
    if (names.empty())
        for (const FxCatalogEntry& e : fxCatalog) names.push_back(e.name);
    if (sizes.empty()) sizes = {{720, 576}, {1920, 1080}};
    if (!haveProgram("ffmpeg")) {
        fprintf(stderr, "fxbench: --host needs ffmpeg to make its clips (apt-get install "
                        "ffmpeg)\n");
        return 1;
    }
    bool temporary = work.empty();
    if (temporary) {
        char tmpl[] = "/tmp/fxbench-host-XXXXXX";
        if (!mkdtemp(tmpl)) {
            fprintf(stderr, "fxbench: cannot make a work folder: %s\n", strerror(errno));
            return 1;
        }
        work = tmpl;
    } else if (mkdir(work.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "fxbench: %s: cannot make folder: %s\n", work.c_str(), strerror(errno));
        return 1;
    }
    // Children inherit the core. fxhost is also timed on that core and the
    // next ones it may use (--cores, 4 in all), where it reads and writes in
    // threads of their own and renders on as many instances as cores.
    cpu_set_t allowed, one, three;
    CPU_ZERO(&allowed);
    CPU_ZERO(&one);
    CPU_ZERO(&three);
    sched_getaffinity(0, sizeof allowed, &allowed);
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        CPU_SET(cpu, &one);
        CPU_SET(cpu, &three);
        for (int c = 0, n = 1; c < CPU_SETSIZE && n < coreCount; c++)
            if (c != cpu && CPU_ISSET(c, &allowed)) CPU_SET(c, &three), n++;
        sched_setaffinity(0, sizeof one, &one);
    }
    const std::string fxhost = binDir + "/fxhost", self = binDir + "/fxbench";
    printf("fxhost render, %d frames of 4:2:2 Y4M from files to /dev/null, on core %d, median "
           "of %d runs\n",
           frames, cpu, runs);
    if (CPU_COUNT(&three) < coreCount)
        printf("(too few cores: give fxbench --cores of them, e.g. taskset -c 4-7, for the "
               "columns of several cores)\n");
    int failed = 0;
    for (auto [w, h] : sizes) {
        std::string tag = std::to_string(w) + "x" + std::to_string(h);
        std::string a = work + "/a-" + tag + "-" + std::to_string(frames) + ".y4m";
        std::string b = work + "/b-" + tag + "-" + std::to_string(frames) + ".y4m";
        if (!makeClip(a, "testsrc2", w, h, frames) || !makeClip(b, "mandelbrot", w, h, frames)) {
            fprintf(stderr, "fxbench: cannot make the %s clips with ffmpeg\n", tag.c_str());
            failed++;
            continue;
        }
        // One YUV8 picture as the plug-ins get it.
        double picMb = 2.0 * ((w + 15) & ~15) * h / (1024.0 * 1024.0);
        Timing base = timeRuns({fxhost, "help"}, 1);
        Timing floor = timeRuns({self, "--io-floor", a, b}, runs);
        if (!floor.ok) {
            failed++;
            continue;
        }
        const std::string dur = std::to_string(frames / 25.0);
        auto xfade = [&](const char* transition) {
            return timeRuns({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1",
                             "-filter_threads", "1", "-filter_complex_threads", "1", "-i", a,
                             "-i", b, "-filter_complex",
                             std::string("[0][1]xfade=transition=") + transition +
                                 ":duration=" + dur + ":offset=0",
                             "-pix_fmt", "yuv422p", "-f", "yuv4mpegpipe", "-"},
                            runs);
        };
        Timing fade = xfade("fade"), zoomin = xfade("zoomin");
        printf("\n%s: picture %.1f MB; fxhost alone %.1f MB\n", tag.c_str(), picMb,
               base.peakMb);
        printf("| %-13s | %8s | %9s | %8s | %8s | %8s | %10s | %8s | %11s | %8s | %9s | %8s | "
               "%9s | %8s |\n",
               "program", "s", "ms/frame", "x floor", "vs fade", "peak MB", "pictures",
               "CPU ms", "N cores: ms", "CPU ms", "x faster", "CPU x", "N apart x", "CPU x");
        printf("|---------------|---------:|----------:|---------:|---------:|---------:|------"
               "-----:|---------:|------------:|---------:|----------:|---------:|----------:|"
               "---------:|\n");
        auto pictures = [&](const Timing& t) {
            std::string s = std::to_string((t.peakMb - base.peakMb) / picMb);
            return s.substr(0, s.find('.') + 2);
        };
        // Ratios to the floor measured beside each program; the floor's
        // own row is the one measured first. Milliseconds are a frame's.
        auto row = [&](const std::string& name, const Timing& t, const Timing& beside, bool ours,
                       const Timing* many, const Timing* apart) {
            if (!t.ok) {
                printf("| %-13s | %8s |\n", name.c_str(), "failed");
                return;
            }
            printf("| %-13s | %8.2f | %9.2f | %8.2f | %8.2f | %8.1f | %10s |", name.c_str(),
                   t.seconds, 1000 * t.seconds / frames, t.seconds / beside.seconds,
                   fade.ok ? fade.seconds / t.seconds : 0.0, t.peakMb,
                   ours ? pictures(t).c_str() : "");
            if (t.cpu > 0) printf(" %8.2f |", 1000 * t.cpu / frames);
            else printf(" %8s |", "");
            // Against the one-core run: how much faster, and the processor
            // time it took all told.
            if (many && many->ok)
                printf(" %11.2f | %8.2f | %9.2f | %8.2f |", 1000 * many->seconds / frames,
                       1000 * many->cpu / frames, t.seconds / many->seconds,
                       t.cpu > 0 ? many->cpu / t.cpu : 0.0);
            else
                printf(" %11s | %8s | %9s | %8s |", "", "", "", "");
            // What the cores do apart, each a share of the frames in a
            // process of its own: the most the machine gives N instances.
            if (apart && apart->ok)
                printf(" %9.2f | %8.2f |\n", t.seconds / apart->seconds,
                       t.cpu > 0 ? apart->cpu / t.cpu : 0.0);
            else
                printf(" %9s | %8s |\n", "", "");
        };
        row("I/O floor", floor, floor, true, nullptr, nullptr);
        row("xfade fade", fade, floor, false, nullptr, nullptr);
        row("xfade zoomin", zoomin, floor, false, nullptr, nullptr);
        const std::vector<std::string> floorArgs = {self, "--io-floor", a, b};
        // The target on N cores: 3 times faster from 1920 x 1080 up, twice
        // below, on at most 1.2 times the one core's processor time.
        const double faster = h >= 1080 ? 3.0 : 2.0;
        int measured = 0, fast = 0, lean = 0;
        for (const std::string& p : names) {
            auto args = [&](int n, int threads) -> std::vector<std::string> {
                return {fxhost, "render", p, "--plugins", pluginDir, "--from", a, "--to", b,
                        "--frames", std::to_string(n), "-o", "-", "--threads",
                        std::to_string(threads)};
            };
            std::vector<Turn> turns(1);
            turns[0].args = args(frames, 1);
            const bool several = cpu >= 0 && CPU_COUNT(&three) == coreCount;
            if (several) {
                turns.resize(3);
                turns[1].args = args(frames, coreCount);
                turns[1].cores = &three;
                turns[2].args = args(std::max(1, frames / coreCount), 1);
                turns[2].cores = &three;
                turns[2].apart = true;
            }
            Timing beside;
            std::vector<Timing> t = timeByTurns(turns, floorArgs, runs, &beside, &one);
            if (!t[0].ok) failed++;
            row(p, t[0], beside, true, several ? &t[1] : nullptr, several ? &t[2] : nullptr);
            if (several && t[0].ok && t[1].ok && t[0].cpu > 0) {
                measured++;
                fast += t[0].seconds / t[1].seconds >= faster;
                lean += t[1].cpu / t[0].cpu <= 1.2;
            }
        }
        if (measured)
            printf("\n%d cores against one: %d of %d at least %.0f times faster, %d of %d on at "
                   "most 1.2 times the processor time\n",
                   coreCount, fast, measured, faster, lean, measured);
        fflush(stdout);
        if (temporary) {
            unlink(a.c_str());
            unlink(b.c_str());
        }
    }
    if (temporary) rmdir(work.c_str());
    return failed ? 1 : 0;
}
