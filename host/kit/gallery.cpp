// The gallery page and the reduction its previews are made with.
#include "host/kit/gallery.h"

#include "catalog/markup.h"

// The samples of a block are summed per channel in integers and divided once by their count. rgb
// holds width * height * 3 packed bytes; out is resized here and loses its old contents.
void galleryReduce(const uint8_t* rgb, int width, int height, int factor,
                   std::vector<uint8_t>* out, int* outWidth, int* outHeight) {
    // A factor below 1 is taken as 1, which gives a plain copy and keeps the divisions below from
    // dividing by zero.
    if (factor < 1) factor = 1;
    int w = width / factor, h = height / factor;
    // When one side shrinks to nothing the other is dropped too, so an empty result is 0 x 0: a
    // 100 x 3 picture at factor 4 would otherwise report 25 x 0.
    if (w < 1 || h < 1) w = h = 0;
    out->assign((size_t)3 * w * h, 0);
    const unsigned n = (unsigned)factor * factor;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                // Adding n / 2 before the division rounds halves up. With factor 2 the samples 10,
                // 10, 11, 11 sum to 42, and (42 + 2) / 4 gives 11 for a mean of 10.5.
                unsigned sum = 0;
                for (int yy = 0; yy < factor; yy++) {
                    const uint8_t* row = rgb + 3 * ((size_t)(y * factor + yy) * width + x * factor);
                    for (int xx = 0; xx < factor; xx++) sum += row[3 * xx + c];
                }
                (*out)[3 * ((size_t)y * w + x) + c] = (uint8_t)((sum + n / 2) / n);
            }
    *outWidth = w;
    *outHeight = h;
}

// The class names must match the ones galleryPage writes. The text goes into the page unescaped,
// so it must not contain a closing style tag.
static const char style[] =
    "*{box-sizing:border-box}\n"
    "body{margin:0;padding:1rem;font:16px/1.45 system-ui,sans-serif;background:#1e1f22;"
    "color:#e6e6e6}\n"
    "h1{font-size:1.5rem;margin:0 0 .25rem}\n"
    "p.note{margin:0 0 1rem;color:#b0b0b0;font-size:.9rem}\n"
    "nav{margin:0 0 1rem;display:flex;flex-wrap:wrap;gap:.25rem .75rem}\n"
    "a{color:#8cc4ff}\n"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,22rem),1fr));"
    "gap:1rem}\n"
    ".card{background:#2b2d31;border-radius:8px;padding:.75rem;min-width:0}\n"
    ".card h2{font-size:1.2rem;margin:.5rem 0 .25rem}\n"
    ".card h2 small{color:#a0a0a0;font-weight:normal;font-size:.85rem}\n"
    ".card h3{font-size:.95rem;margin:.75rem 0 .25rem}\n"
    "img{display:block;max-width:100%;height:auto;image-rendering:auto;background:#000}\n"
    ".preview{width:100%}\n"
    "table{border-collapse:collapse;width:100%;font-size:.85rem}\n"
    "th,td{text-align:left;vertical-align:top;padding:.2rem .4rem;border-top:1px solid #44464c}\n"
    ".variants{display:grid;grid-template-columns:repeat(auto-fill,minmax(6rem,1fr));gap:.5rem}\n"
    "figure{margin:0}\n"
    "figcaption{font-size:.75rem;color:#c0c0c0;overflow-wrap:anywhere}\n"
    ".links{font-size:.85rem;margin:.5rem 0 0}\n";

// Source and caption are escaped here, so callers pass them raw. cls goes in as it is and has to
// be a plain class name; null leaves the attribute out.
static std::string imageTag(const GalleryImage& im, const char* cls) {
    std::string s = "<img src=\"" + markupEscape(im.src) + "\"";
    if (cls) s += std::string(" class=\"") + cls + "\"";
    // With both sizes known the browser can reserve the space before the image arrives; the style
    // sheet's height:auto still lets it shrink in proportion.
    if (im.width > 0 && im.height > 0)
        s += " width=\"" + std::to_string(im.width) + "\" height=\"" +
             std::to_string(im.height) + "\"";
    return s + " alt=\"" + markupEscape(im.caption) + "\">";
}

// Returns finished markup with the choice texts already escaped, so galleryPage must not escape it
// again. The choices Left and Right come out as "0 Left, 1 Right", the number being the index.
static std::string valuesText(const GalleryParam& p) {
    if (!p.choice)
        return "whole numbers " + std::to_string(p.minimum) + " to " + std::to_string(p.maximum);
    std::string s;
    for (size_t k = 0; k < p.choices.size(); k++)
        s += (k ? ", " : "") + std::to_string(k) + " " + markupEscape(p.choices[k]);
    return s;
}

static std::string defaultText(const GalleryParam& p) {
    // An index outside the choices falls through to the bare number: initial 5 with three choices
    // shows as 5 instead of reading past the vector.
    if (p.choice && p.initial >= 0 && p.initial < (int)p.choices.size())
        return markupEscape(p.choices[p.initial]);
    return std::to_string(p.initial);
}

std::string galleryPage(const std::string& title, const std::string& note,
                        const std::vector<GalleryCard>& cards) {
    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    h += "<title>" + markupEscape(title) + "</title>\n<style>\n" + style + "</style>\n</head>\n";
    h += "<body>\n<h1>" + markupEscape(title) + "</h1>\n";
    if (!note.empty()) h += "<p class=\"note\">" + markupEscape(note) + "</p>\n";
    h += "<nav>";
    // The link and the section below escape the same id, so the anchors match. Ids have to be
    // unique, or two links lead to one card.
    for (const GalleryCard& c : cards)
        h += "<a href=\"#" + markupEscape(c.id) + "\">" + markupEscape(c.title) + "</a>";
    h += "</nav>\n<main class=\"grid\">\n";
    for (const GalleryCard& c : cards) {
        h += "<section class=\"card\" id=\"" + markupEscape(c.id) + "\">\n";
        h += imageTag(c.preview, "preview") + "\n";
        h += "<h2>" + markupEscape(c.title) + " <small>" + markupEscape(c.plugin) + ", " +
             markupEscape(c.id) + "</small></h2>\n";
        h += "<p>" + markupEscape(c.description) + "</p>\n";
        if (c.params.empty()) {
            h += "<p>No parameters.</p>\n";
        } else {
            h += "<table>\n<tr><th>Parameter</th><th>Values</th><th>Default</th></tr>\n";
            for (const GalleryParam& p : c.params) {
                h += "<tr><td>" + markupEscape(p.label) + " <code>" + markupEscape(p.name) + "</code>";
                if (!p.detail.empty()) h += "<br><small>" + markupEscape(p.detail) + "</small>";
                h += "</td><td>" + valuesText(p) + "</td><td>" + defaultText(p) + "</td></tr>\n";
            }
            h += "</table>\n";
        }
        if (!c.variants.empty()) {
            h += "<h3>Variants</h3>\n<div class=\"variants\">\n";
            for (const GalleryImage& v : c.variants)
                h += "<figure>" + imageTag(v, nullptr) + "<figcaption>" + markupEscape(v.caption) +
                     "</figcaption></figure>\n";
            h += "</div>\n";
        }
        if (!c.links.empty()) {
            h += "<p class=\"links\">";
            for (size_t k = 0; k < c.links.size(); k++)
                h += std::string(k ? " &middot; " : "") + "<a href=\"" +
                     markupEscape(c.links[k].href) + "\">" + markupEscape(c.links[k].text) + "</a>";
            h += "</p>\n";
        }
        h += "</section>\n";
    }
    h += "</main>\n</body>\n</html>\n";
    return h;
}
