// The gallery page: one card per transition with its animated preview, what
// it does, its parameters and small previews of its variants, as one
// self-contained HTML file (no scripts, nothing from the network).
#ifndef FX_HOST_KIT_GALLERY_H
#define FX_HOST_KIT_GALLERY_H

#include <stdint.h>

#include <string>
#include <vector>

// A preview is the rendered RGB picture reduced by a whole factor: each
// preview pixel is the mean of a factor x factor block of the picture, per
// channel, rounded half up; rows and columns left over at the right and
// bottom edges are dropped.
void galleryReduce(const uint8_t* rgb, int width, int height, int factor,
                   std::vector<uint8_t>* out, int* outWidth, int* outHeight);

struct GalleryParam {
    std::string name;                  // host name ("direction")
    std::string label;                 // "Direction"
    std::string detail;                // a range's second label ("Pieces across")
    bool choice = false;
    std::vector<std::string> choices;  // a choice's texts, by index
    int minimum = 0, maximum = 0, initial = 0;
};
struct GalleryImage {
    std::string src;      // relative to the page
    std::string caption;
    int width = 0, height = 0;
};
struct GalleryLink {
    std::string text, href;
};
struct GalleryCard {
    std::string id;           // the anchor, "fx.flyon"
    std::string title;        // "Fly on"
    std::string plugin;       // "flyonfx"
    std::string description;
    GalleryImage preview;
    std::vector<GalleryParam> params;
    std::vector<GalleryImage> variants;
    std::vector<GalleryLink> links;
};

// The page. note is a line under the heading (how the previews were made).
std::string galleryPage(const std::string& title, const std::string& note,
                        const std::vector<GalleryCard>& cards);

#endif
