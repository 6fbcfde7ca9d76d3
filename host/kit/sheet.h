// Contact sheets: thumbnails of a transition's pictures in a grid.
#ifndef FX_HOST_KIT_SHEET_H
#define FX_HOST_KIT_SHEET_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/kit/picture.h"

// Lays thumbnails of the pictures into a grid with position captions.
void sheetCompose(const std::vector<HostPicture>& pics, const std::vector<int>& positions,
                  int length, int columns, int thumbWidth, const std::string& title,
                  std::vector<uint8_t>* rgb, int* width, int* height);
// The same with a caption of its own under each picture.
void sheetComposeCaptioned(const std::vector<HostPicture>& pics,
                           const std::vector<std::string>& captions, int columns,
                           int thumbWidth, const std::string& title, std::vector<uint8_t>* rgb,
                           int* width, int* height);
// Evenly spaced positions 0 .. length - 1, count of them.
std::vector<int> sheetPositions(int length, int count);

#endif
