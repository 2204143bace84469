// Reading pictures into the host and writing rendered worlds out.
//
// Natively OpenImageIO reads and writes PNG, TIFF, OpenEXR and the other formats it
// knows; the Windows builds read and write PNG with a codec of our own. Every build
// writes ".qvraw": a world exactly as the host holds it, for exact comparisons
// ("QVRAW1\n", then little-endian u32 width, height, bytes per channel, i32 origin x, y,
// then the rows of ARGB pixels without padding).
#pragma once

#include <string>

#include "image.h"

bool ReadImage(const std::string& path, Image& image, std::string& error);

// Checks, before anything is rendered, that `path` names a format this build writes.
bool CanWrite(const std::string& path, std::string& error);

// Writes the world; the file appears complete or not at all (a temporary file in the
// same folder is renamed over it).
bool WriteWorld(const std::string& path, const HostWorld& world, std::string& error);

// Formats of this build, for --help.
const char* ImageFormatsHelp();
