// MLT XML for a programme. Item k lies on track k % 2 from its start, so
// the two sides of every cut are on different tracks; a transition runs
// from the outgoing item's track to the incoming one's over the overlap.
#include "host/kit/mltxml.h"

#include "catalog/markup.h"

#include <stdlib.h>
#include <unistd.h>

// Builds the document as one string in the order producers, playlists, tractor, because each later
// part refers to earlier ones by id. Item and cut ids count from 1 while the vectors count from 0;
// the tracks are 0 and 1. Text from the caller goes through prop, which escapes both name and
// value; the rest is numbers and fixed words. The playlists must be laid out before the tractor,
// whose last frame comes from where they end.
static std::string prop(const std::string& name, const std::string& value) {
    return "    <property name=\"" + markupEscape(name) + "\">" + markupEscape(value) + "</property>\n";
}

// Sources by absolute path: the document may be read from another folder.
static std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    // getcwd allocates the buffer itself here, hence the free; if it fails, the path stays
    // relative.
    char* cwd = getcwd(nullptr, 0);
    std::string s = cwd ? std::string(cwd) + "/" + path : path;
    free(cwd);
    return s;
}

static long gcd(long a, long b) { return b ? gcd(b, a % b) : a; }

std::string mltXml(const MltProgramme& m) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\">\n";
    // Pixels are square, so the display aspect is just the size reduced: 1920x1080 has g = 120 and
    // gives 16:9. The size must not be 0 by 0, as g divides both sides.
    long g = gcd(m.width, m.height);
    x += "  <profile description=\"fxhost sequence\" width=\"" + std::to_string(m.width) +
         "\" height=\"" + std::to_string(m.height) + "\" progressive=\"" +
         (m.progressive ? "1" : "0") +
         "\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" +
         std::to_string(m.width / g) + "\" display_aspect_den=\"" + std::to_string(m.height / g) +
         "\" frame_rate_num=\"" + std::to_string(m.rateNum) + "\" frame_rate_den=\"" +
         std::to_string(m.rateDen) + "\" colorspace=\"" + (m.height > 576 ? "709" : "601") +
         "\"/>\n";
    for (size_t k = 0; k < m.items.size(); k++) {
        const MltItem& it = m.items[k];
        // MLT's out is the last frame shown, not the one after: in 10 with length 25 gives out 34.
        long out = it.in + it.length - 1;
        x += "  <producer id=\"item" + std::to_string(k + 1) + "\" in=\"" + std::to_string(it.in) +
             "\" out=\"" + std::to_string(out) + "\">\n";
        x += prop("resource", absolute(it.source));
        if (it.still) {
            // Counted from the source's frame 0, so that the out above is exactly the last frame.
            x += prop("length", std::to_string(it.in + it.length));
            x += prop("ttl", "1");
        }
        x += "  </producer>\n";
    }
    long total = 0;
    for (int track = 0; track < 2; track++) {
        x += "  <playlist id=\"track" + std::to_string(track) + "\">\n";
        long at = 0;
        for (size_t k = track; k < m.items.size(); k += 2) {
            const MltItem& it = m.items[k];
            // A track holds every second item, so the gap is filled with a blank: an item ending
            // at 100 and the next on this track starting at 180 need 80 frames.
            if (it.start > at)
                x += "    <blank length=\"" + std::to_string(it.start - at) + "\"/>\n";
            // The producer is cut to the item already: the entry takes all of it.
            x += "    <entry producer=\"item" + std::to_string(k + 1) + "\" in=\"0\" out=\"" +
                 std::to_string(it.length - 1) + "\"/>\n";
            at = it.start + it.length;
            // The longest track decides, since the last item may lie on either.
            if (at > total) total = at;
        }
        x += "  </playlist>\n";
    }
    x += "  <tractor id=\"programme\" in=\"0\" out=\"" + std::to_string(total - 1) + "\">\n";
    x += "    <multitrack>\n      <track producer=\"track0\"/>\n      <track "
         "producer=\"track1\"/>\n    </multitrack>\n";
    // A cut needs an item after it; surplus cuts are ignored.
    for (size_t k = 0; k < m.cuts.size() && k + 1 < m.items.size(); k++) {
        const MltCut& c = m.cuts[k];
        if (c.service.empty() || c.duration <= 0) continue;
        // The overlap begins where the incoming item does: start 90 and duration 10 give 90 to 99.
        long in = m.items[k + 1].start;
        x += "    <transition id=\"cut" + std::to_string(k + 1) + "\" in=\"" + std::to_string(in) +
             "\" out=\"" + std::to_string(in + c.duration - 1) + "\">\n";
        std::string t = "  " + prop("mlt_service", c.service);
        // The direction alternates with the tracks: cut 0 goes from track 0 to 1, cut 1 from 1 to
        // 0.
        t += "  " + prop("a_track", std::to_string(k % 2));
        t += "  " + prop("b_track", std::to_string((k + 1) % 2));
        for (const auto& p : c.properties) t += "  " + prop(p.first, p.second);
        x += t + "    </transition>\n";
    }
    x += "  </tractor>\n</mlt>\n";
    return x;
}
