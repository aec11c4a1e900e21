// Tessera: turns a finished mosaic about its centre by an angle and writes
// the turned mosaic block by block, with its world file.
#pragma once

#define TESSERA_EXPORT __attribute__((visibility("default")))

class TESSERA_EXPORT CTessera
{
public:
    CTessera();
    CTessera& operator=(const CTessera&);

    // Turns `sourcePath` by `angle` radians about its centre and writes the
    // result to `targetPath` and its world file to `worldFilePath`. x0 and y0
    // are the upper-left coordinates of the source's own world file and
    // `pixelSize` the ground size of one pixel. Results are the two files;
    // a source that does not open still gives a world file (at x0, y0).
    void Fun_GetMosicSize(const char* worldFilePath, const char* sourcePath, const char* targetPath,
                          double angle, double x0, double y0, double pixelSize);
};

extern TESSERA_EXPORT int nTessera;
TESSERA_EXPORT int fnTessera();
