// layers: checks the include structure of the source tree.
//
//   layers ROOT
//
// Reads every C and C++ file under the product folders, follows their
// #include "..." lines and reports, one line each:
//   - an include from a folder into one its layer may not use (the table
//     below: each layer lists the layers beneath it);
//   - a circle of modules. A module is a header with its source and its
//     companions: dir/name.h, dir/name.cpp and dir/name_anything.cpp are
//     one module when dir/name.h or dir/name.cpp exists.
// Exit status 0 when the tree is clean, 1 otherwise, 2 for a usage error.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Each layer and the layers it may include (besides itself).
struct Layer {
    const char* folder;
    std::vector<const char*> uses;
};
const Layer kLayers[] = {
    {"api", {}},
    {"yuv8", {"api"}},
    {"effects", {"yuv8", "api"}},
    {"core", {"effects", "yuv8", "api"}},
    {"shell", {"api"}},
    {"ease", {}},
    {"catalog", {"api"}},
    {"host/runtime", {"api"}},
    {"host/kit", {"host/runtime", "catalog", "ease", "yuv8", "api"}},
    {"host/fxhost", {"host/kit", "host/runtime", "catalog", "ease", "yuv8", "api"}},
    {"host/fxbench", {"host/kit", "host/runtime", "catalog", "ease", "yuv8", "api"}},
    {"mlt", {"catalog", "ease", "yuv8", "api"}},
    {"tools", {"shell", "api"}},
};

bool isSource(const std::string& name) {
    for (const char* ext : {".h", ".c", ".cpp", ".inc", ".def"}) {
        size_t n = strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return true;
    }
    return false;
}

void listFiles(const std::string& root, const std::string& dir, std::vector<std::string>* out) {
    DIR* d = opendir((root + "/" + dir).c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string rel = dir + "/" + n;
        struct stat st;
        if (stat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            listFiles(root, rel, out);
        else if (isSource(n))
            out->push_back(rel);
    }
}

// The layer a file belongs to: the longest folder of the table it lies in.
const Layer* layerOf(const std::string& path) {
    const Layer* best = nullptr;
    size_t bestLen = 0;
    for (const Layer& l : kLayers) {
        size_t n = strlen(l.folder);
        if (path.compare(0, n, l.folder) == 0 && path.size() > n && path[n] == '/' &&
            n > bestLen) {
            best = &l;
            bestLen = n;
        }
    }
    return best;
}

std::string stripExtension(const std::string& p) {
    size_t dot = p.rfind('.');
    size_t slash = p.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot)
                                                                                  : p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        fprintf(argc == 2 ? stdout : stderr, "usage: layers ROOT\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string root = argv[1];
    std::vector<std::string> files;
    for (const Layer& l : kLayers) listFiles(root, l.folder, &files);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    if (files.empty()) {
        fprintf(stderr, "layers: no sources under %s\n", root.c_str());
        return 1;
    }
    std::set<std::string> known(files.begin(), files.end());

    // Modules: a file's name without its extension, or the module it is a
    // companion of.
    auto moduleOf = [&](const std::string& f) {
        std::string stem = stripExtension(f);
        size_t start = stem.rfind('/') + 1;
        for (size_t u = stem.rfind('_'); u != std::string::npos && u > start;
             u = stem.rfind('_', u - 1)) {
            std::string base = stem.substr(0, u);
            if (known.count(base + ".h") || known.count(base + ".cpp")) return base;
        }
        return stem;
    };

    int problems = 0;
    std::map<std::string, std::set<std::string>> edges;
    for (const std::string& f : files) {
        std::ifstream in(root + "/" + f);
        std::string line;
        int number = 0;
        const Layer* from = layerOf(f);
        while (std::getline(in, line)) {
            number++;
            size_t i = line.find_first_not_of(" \t");
            if (i == std::string::npos || line.compare(i, 8, "#include") != 0) continue;
            size_t q = line.find('"', i);
            size_t e = q == std::string::npos ? q : line.find('"', q + 1);
            if (e == std::string::npos) continue;
            std::string target = line.substr(q + 1, e - q - 1);
            std::string folder = f.substr(0, f.rfind('/'));
            if (!known.count(target) && known.count(folder + "/" + target))
                target = folder + "/" + target;
            if (!known.count(target)) continue;  // generated or outside the checked folders
            const Layer* to = layerOf(target);
            if (from && to && from != to) {
                bool allowed = false;
                for (const char* u : from->uses) allowed = allowed || to->folder == std::string(u);
                if (!allowed) {
                    printf("%s:%d: %s may not include %s (%s)\n", f.c_str(), number, from->folder,
                           to->folder, target.c_str());
                    problems++;
                }
            }
            std::string a = moduleOf(f), b = moduleOf(target);
            if (a != b) edges[a].insert(b);
        }
    }

    // Circles: the strongly connected components of more than one module
    // (Tarjan's algorithm).
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    int counter = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack.insert(v);
        for (const std::string& w : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            std::vector<std::string> component;
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack.erase(w);
                component.push_back(w);
            } while (w != v);
            if (component.size() > 1) {
                std::sort(component.begin(), component.end());
                std::string text;
                for (const std::string& m : component) text += (text.empty() ? "" : " ") + m;
                printf("circle of modules: %s\n", text.c_str());
                problems++;
            }
        }
    };
    std::vector<std::string> modules;
    for (const std::string& f : files) modules.push_back(moduleOf(f));
    std::sort(modules.begin(), modules.end());
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    for (const std::string& m : modules)
        if (!index.count(m)) visit(m);

    if (problems == 0) printf("layers: %zu files, %zu modules, clean\n", files.size(), modules.size());
    return problems ? 1 : 0;
}
