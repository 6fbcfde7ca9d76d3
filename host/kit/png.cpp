// PNG stills through libpng: every bit depth and colour type read into
// 8-bit RGB (alpha composited on black); RGB written.
#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "host/kit/png.h"
#include "host/kit/picture.h"

// Lives on the heap so that its contents survive libpng's longjmp.
struct PngState {
    std::string message;
    std::vector<uint8_t> data;
    // Each entry points into data, so data must not be resized once these are set.
    std::vector<png_bytep> rows;
};

// libpng requires that an error handler never returns. The message is copied into the PngState
// first, then the jump lands in the setjmp branch of whichever function is reading or writing.
static void pngError(png_structp png, png_const_charp msg) {
    PngState* s = (PngState*)png_get_error_ptr(png);
    s->message = msg;
    png_longjmp(png, 1);
}

// Warnings are dropped, so a picture that libpng can still decode is read without a message.
static void pngWarning(png_structp, png_const_charp) {}

bool pngRead(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
             std::string* error) {
    FILE* f = path == "-" ? stdin : fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    unsigned char sig[8];
    size_t got = fread(sig, 1, 8, f);
    // A file shorter than 8 bytes fails here just like one with a wrong signature.
    bool ok = got == 8 && png_sig_cmp(sig, 0, 8) == 0;
    if (!ok) *error = path + ": not a PNG file (bad signature)";
    else ok = pngReadStream(f, path, rgb, width, height, error);
    if (f != stdin) fclose(f);
    return ok;
}

bool pngReadStream(FILE* f, const std::string& path, std::vector<uint8_t>* rgb, int* width,
                   int* height, std::string* error) {
    PngState* s = new PngState;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile, because a plain local changed after setjmp has no dependable value after a
    // longjmp.
    volatile bool ok = false;
    if (png && info) {
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, f);
            // The caller has already consumed the signature, so libpng must start at the first
            // chunk.
            png_set_sig_bytes(png, 8);
            // A picture beyond the limit on either side fails in png_read_info, before the pixel
            // buffers are sized.
            png_set_user_limits(png, FX_MAX_SIDE, FX_MAX_SIDE);
            // Text, profile, palette-suggestion and unknown chunks are read
            // whole into a buffer of their stated length; nothing here uses
            // them, so they are skipped unread and cannot make us allocate.
            static const png_byte kSkipped[] = "iCCP\0sPLT\0tEXt\0zTXt\0iTXt\0eXIf";
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
            // The count must match the list: six names of five bytes each, four letters and a
            // zero, the last zero coming from the literal itself.
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
            png_read_info(png, info);
            // Palettes become RGB, small grey depths become 8 bits and transparency entries become
            // alpha. With the two calls below, every picture ends up with 3 or 4 channels of 8
            // bits.
            png_set_expand(png);
            png_set_scale_16(png);
            png_set_gray_to_rgb(png);
            png_set_interlace_handling(png);
            // Must follow the transformations and precede the queries below, which then describe
            // the converted rows.
            png_read_update_info(png, info);
            png_uint_32 w = png_get_image_width(png, info);
            png_uint_32 h = png_get_image_height(png, info);
            int channels = png_get_channels(png, info);
            if (channels != 3 && channels != 4) png_error(png, "unexpected channel count");
            uint64_t stride = (uint64_t)w * (uint64_t)channels;
            s->data.resize((size_t)(stride * h));
            s->rows.resize(h);
            for (png_uint_32 y = 0; y < h; y++) s->rows[y] = s->data.data() + y * stride;
            // Takes all rows at once, since an interlaced picture fills them over several passes.
            png_read_image(png, s->rows.data());
            png_read_end(png, nullptr);
            size_t n = (size_t)w * h;
            rgb->resize(3 * n);
            for (size_t i = 0; i < n; i++) {
                const uint8_t* p = s->data.data() + i * channels;
                for (int c = 0; c < 3; c++) {
                    int v = p[c];
                    // Rounds to nearest: value 200 at alpha 128 gives (25600 + 127) / 255 = 100.
                    // Alpha 255 keeps the value and alpha 0 gives 0.
                    if (channels == 4) v = (v * p[3] + 127) / 255;
                    (*rgb)[3 * i + c] = (uint8_t)v;
                }
            }
            *width = (int)w;
            *height = (int)h;
            ok = true;
        } else {
            *error = path + ": corrupt or truncated PNG (" + s->message + ")";
        }
    } else {
        *error = path + ": out of memory";
    }
    // Reached after success and failure alike; s goes last because libpng holds it as its error
    // pointer.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    delete s;
    return ok;
}

bool pngReadPlanar(const std::string& path, Planar* out, std::string* error, int matrix) {
    std::vector<uint8_t> rgb;
    int w, h;
    // On failure out is left untouched.
    if (!pngRead(path, &rgb, &w, &h, error)) return false;
    rgbToPlanar(rgb.data(), w, h, out, matrix < 0 ? matrixForHeight(h) : (ColorMatrix)matrix);
    return true;
}

// Expects rows packed without padding, top row first. The stream stays open for the caller to
// close.
bool pngWriteRgb(FILE* f, const uint8_t* rgb, int width, int height, std::string* error) {
    PngState* s = new PngState;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info) {
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, f);
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < height; y++)
                png_write_row(png, (png_const_bytep)(rgb + (size_t)3 * width * y));
            png_write_end(png, nullptr);
            ok = true;
        } else {
            *error = "PNG writing failed (" + s->message + ")";
        }
    } else {
        *error = "out of memory";
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    delete s;
    return ok;
}
