// PNG files: reading any PNG into RGB and writing RGB.
#ifndef FX_HOST_KIT_PNG_H
#define FX_HOST_KIT_PNG_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "host/kit/picture.h"

// Reads any 8- or 16-bit grey, RGB or palette PNG, alpha composited on
// black, into 8-bit RGB. "-" is standard input.
bool pngRead(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
             std::string* error);
// The rest of a PNG whose 8 signature bytes were read and checked.
bool pngReadStream(FILE* f, const std::string& name, std::vector<uint8_t>* rgb, int* width,
                   int* height, std::string* error);
// Converted with the matrix given, or by the picture's height when -1.
bool pngReadPlanar(const std::string& path, Planar* out, std::string* error, int matrix = -1);
bool pngWriteRgb(FILE* f, const uint8_t* rgb, int width, int height, std::string* error);

#endif
