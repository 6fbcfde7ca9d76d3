// The demo's gallery: every plug-in rendered on the built-in pictures with
// its defaults into an animated preview, and a few variants of the
// parameters that change the look, on one page.
#include "host/fxhost/gallery.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "catalog/catalog.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/transition.h"
#include "host/kit/cleanup.h"
#include "host/kit/gallery.h"
#include "host/kit/gif.h"
#include "host/kit/outfile.h"
#include "host/kit/params.h"
#include "host/kit/plugin.h"
#include "host/kit/progress.h"
#include "host/kit/source.h"

// Hundredths of a second per frame, and for the first and last frames,
// which show the pictures the transition starts and ends at.
enum { FRAME_DELAY = 8, HOLD_DELAY = 60 };

static bool writeBytesFile(const std::string& path, const void* data, size_t size,
                           std::string* error) {
    OutFile f;
    if (!outOpen(path, &f, error)) return false;
    if (size && fwrite(data, 1, size, f.file) != size) {
        *error = path + ": writing failed: " + strerror(errno);
        outAbandon(&f);
        return false;
    }
    return outCommit(&f, error);
}

static bool fileThere(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The transition with the plug-in's current settings on the built-in
// pictures, as an animated GIF reduced by factor. The positions are
// rendered a few at a time, so that a long transition never holds all its
// pictures at once.
static bool renderPreview(const Options& o, Plugin* p, int factor, const std::string& path,
                          GalleryImage* image, std::string* error) {
    const int batch = 16;
    Options po = o;
    po.plugin = p->name;
    po.sets.clear();
    po.from.clear();
    po.to.clear();
    GifAnimation gif;
    std::vector<uint8_t> rgb, small;
    int w = 0, h = 0;
    for (int first = 0; first < o.frames; first += batch) {
        // Puzzle draws its knobs with rand() at the start of every run: from
        // the C library's initial state, as in a fresh fxhost run, each batch
        // is what that run renders, whatever was rendered before it.
        srand(1);
        InputSource a, b;
        Outputs out;
        out.sheetOnly = true;
        for (int k = first; k < o.frames && k < first + batch; k++) out.sheetAt.push_back(k);
        bool ok = openInputs(po, *p, &a, &b, error) &&
                  renderTransition(p, &a, &b, o.frames, false, &out, error);
        ColorMatrix m = matrixForHeight(sourceHeight(a));
        sourceClose(&a);
        sourceClose(&b);
        if (!ok) return false;
        for (size_t k = 0; k < out.sheetPics.size(); k++) {
            const HostPicture& pic = out.sheetPics[k];
            pictureToRgb(pic, &rgb, m);
            galleryReduce(rgb.data(), pic.image.w, pic.image.h, factor, &small, &w, &h);
            if (w == 0) {
                *error = "pictures too small for a preview";
                return false;
            }
            int position = out.sheetAt[k];
            if (position == 0) gifStart(&gif, w, h);
            bool held = position == 0 || position + 1 == o.frames;
            gifAddFrame(&gif, small.data(), held ? HOLD_DELAY : FRAME_DELAY);
        }
    }
    std::vector<uint8_t> bytes = gifFinish(gif);
    image->width = w;
    image->height = h;
    return writeBytesFile(path, bytes.data(), bytes.size(), error);
}

// File name part of a value: letters and digits, others as '-'.
static std::string slug(const std::string& s) {
    std::string o;
    for (char c : s) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a'), keep = true;
        o += keep ? c : '-';
    }
    return o;
}

struct Variant {
    std::string caption, file;  // file: the part after "fx.NAME."
    std::vector<std::string> sets;
};

// Every other choice of each choice parameter alone; the range parameters
// together at a quarter, a half and all of their span (Puzzle's grids).
static std::vector<Variant> variantsOf(const Plugin& p) {
    std::vector<Variant> v;
    for (const PluginParam& q : p.params) {
        if (q.record->type != PARAM_CHOICE) continue;
        for (size_t k = 0; k < q.choices.size(); k++) {
            if ((int)k == q.initial) continue;
            v.push_back({q.text + ": " + q.choices[k], q.name + "-" + slug(q.choices[k]),
                         {q.name + "=" + std::to_string(k)}});
        }
    }
    for (int quarter : {1, 2, 4}) {
        Variant r;
        bool differs = false;
        for (const PluginParam& q : p.params) {
            if (q.record->type != PARAM_RANGE) continue;
            int lo = q.minimum, hi = q.maximum;
            int value = lo + (int)(((long long)hi - lo) * quarter / 4);
            differs = differs || value != q.initial;
            r.caption += (r.caption.empty() ? "" : ", ") + q.text + " " + std::to_string(value);
            r.file += (r.file.empty() ? "" : "-") + q.name + std::to_string(value);
            r.sets.push_back(q.name + "=" + std::to_string(value));
        }
        if (differs) v.push_back(r);
    }
    return v;
}

static void resetParams(Plugin* p) {
    for (const PluginParam& q : p->params) {
        std::string ignored;
        pluginSet(p, q.name + "=" + std::to_string(q.initial), &ignored);
    }
}

static GalleryParam galleryParam(const PluginParam& q) {
    GalleryParam g;
    g.name = q.name;
    g.label = q.text;
    g.detail = q.rangeText;
    g.choice = q.record->type == PARAM_CHOICE;
    g.choices = q.choices;
    g.minimum = q.minimum;
    g.maximum = q.maximum;
    g.initial = q.initial;
    return g;
}

static bool makeFolder(const std::string& dir, std::string* error) {
    if (mkdir(dir.c_str(), 0777) == 0) cleanupAddEmptyFolder(dir.c_str());
    else if (errno != EEXIST) {
        *error = dir + ": cannot make folder: " + strerror(errno);
        return false;
    }
    return true;
}

// One plug-in's previews and card.
static bool galleryCard(const Options& o, const std::vector<std::string>& dirs,
                        const std::string& name, const std::string& dir,
                        const std::string& linked, void (*wrote)(const std::string&),
                        GalleryCard* card, std::string* error) {
    Plugin p;
    if (!pluginProbe(dirs, name, error) || !pluginLoad(dirs, name, &p, error)) return false;
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    std::string base = e ? e->mltId : name;
    card->id = base;
    card->plugin = name;
    card->title = e ? e->title : name;
    card->description = e ? e->description : "a transition";
    if (!card->description.empty() && card->description[0] >= 'a' && card->description[0] <= 'z')
        card->description[0] = (char)(card->description[0] - 'a' + 'A');
    card->description += ".";
    for (const PluginParam& q : p.params) card->params.push_back(galleryParam(q));

    std::string rel = "previews/" + base + ".gif";
    card->preview.src = rel;
    card->preview.caption = card->title + " with its defaults";
    if (!renderPreview(o, &p, GALLERY_FACTOR, dir + "/" + rel, &card->preview, error))
        return false;
    wrote(dir + "/" + rel);
    for (const Variant& v : variantsOf(p)) {
        for (const std::string& s : v.sets)
            if (!pluginSet(&p, s, error)) return false;
        GalleryImage im;
        im.src = "variants/" + base + "." + v.file + ".gif";
        im.caption = v.caption;
        bool ok = renderPreview(o, &p, GALLERY_VARIANT_FACTOR, dir + "/" + im.src, &im, error);
        resetParams(&p);
        if (!ok) return false;
        wrote(dir + "/" + im.src);
        card->variants.push_back(im);
    }
    auto there = [&](const std::string& rel) {
        return fileThere(dir + "/" + rel) || fileThere(linked + "/" + rel);
    };
    if (there(name + ".png")) card->links.push_back({"contact sheet", name + ".png"});
    if (there(name + ".y4m")) card->links.push_back({"Y4M clip", name + ".y4m"});
    // scripts/demo.sh mixes each transition in melt and writes the page
    // again, linking the mixes.
    std::string mix = "melt/" + base + ".mp4";
    if (there(mix)) card->links.push_back({"mix in melt (MP4)", mix});
    return true;
}

bool writeGallery(const Options& o, const std::string& dir, const std::string& linked,
                  const std::vector<std::string>& names, void (*wrote)(const std::string& path),
                  int* failed) {
    std::string error;
    if (!makeFolder(dir + "/previews", &error) || !makeFolder(dir + "/variants", &error)) {
        fail(error);
        ++*failed;
        return false;
    }
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    std::vector<GalleryCard> cards;
    for (const std::string& name : names) {
        GalleryCard card;
        if (!galleryCard(o, dirs, name, dir, linked, wrote, &card, &error)) {
            fprintf(stderr, "fxhost: %s: %s\n", name.c_str(), error.c_str());
            ++*failed;
            continue;
        }
        cards.push_back(card);
    }
    if (cards.empty()) return false;
    std::string note = "Each transition over " + std::to_string(o.frames) +
                       " frames on the built-in pictures, reduced " +
                       std::to_string(GALLERY_FACTOR) + " times (variants " +
                       std::to_string(GALLERY_VARIANT_FACTOR) +
                       " times) by block means, in a 6x7x6 colour cube. The ten in previews/ "
                       "are the ones installed for the editors.";
    std::string page = galleryPage("The transitions", note, cards);
    std::string path = dir + "/index.html";
    if (!writeBytesFile(path, page.data(), page.size(), &error)) {
        fail(error);
        ++*failed;
        return false;
    }
    wrote(path);
    printf("%-12s %s\n", "gallery", (linked + "/index.html").c_str());
    return true;
}
