// tilestitch: grows a georeferenced mosaic from a folder of drone images
// (overlay by GPS and heading, or the match road), stacks multispectral
// captures and writes index images, through the library's entry points.
#include "tilestitch/Tilestitch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const char* const kUsage =
    "usage: tilestitch overlay INPUT_FOLDER OUTPUT.tif [options]\n"
    "       tilestitch match   INPUT_FOLDER OUTPUT.tif --pixel-size MM [options]\n"
    "       tilestitch bands   INPUT_FOLDER OUTPUT_FOLDER [--number-from N --number-to N --first N --base TAG]\n"
    "       tilestitch index   INPUT_FOLDER OUTPUT_FOLDER --kind ndvi|ndre|ndwi\n"
    "\n"
    "Watches INPUT_FOLDER (JPEG and TIFF images with EXIF GPS and XMP attitude) and\n"
    "grows OUTPUT.tif with its world file OUTPUT.tfw while images arrive; ends after\n"
    "ten polls in all that find nothing new.\n"
    "\n"
    "options (defaults in brackets):\n"
    "  --src-gsd M      ground sample distance of the images, m/pixel [0.05]\n"
    "  --gsd M          ground sample distance of the mosaic, m/pixel [0.1]\n"
    "  --yaw NAME       XMP item of the heading [drone-dji:FlightYawDegree]\n"
    "  --pitch NAME     XMP item of the pitch [drone-dji:GimbalPitchDegree]\n"
    "  --roll NAME      XMP item of the roll [drone-dji:GimbalRollDegree]\n"
    "  --max-pitch DEG  largest |90 - |pitch|| taken [5]\n"
    "  --max-roll DEG   largest |roll| taken [5]\n"
    "  --max-yaw DEG    heading tolerance of the band roads [20]\n"
    "  --wait S         pause after a poll that found nothing new [1]\n"
    "  --pixel-size MM  sensor pixel size (match)\n"
    "  --focal MM       focal length, 0 = from each image's EXIF (match) [0]\n"
    "  --feather N      seam feather width (match) [4]\n"
    "  --scale S        pixel scale of the band stacks [1]\n"
    "\n"
    "exit status: 0 done, 1 the job stopped on a failure, 2 wrong usage\n";

int usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "tilestitch: %s\n", why);
    std::fputs(kUsage, why ? stderr : stdout);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
        return usage(nullptr), 0;
    if (argc < 4)
        return usage("a command, an input folder and an output are needed");
    const std::string command = argv[1], input = argv[2], output = argv[3];
    std::map<std::string, std::string> o = {
        {"--src-gsd", "0.05"}, {"--gsd", "0.1"}, {"--yaw", "drone-dji:FlightYawDegree"},
        {"--pitch", "drone-dji:GimbalPitchDegree"}, {"--roll", "drone-dji:GimbalRollDegree"},
        {"--max-pitch", "5"}, {"--max-roll", "5"}, {"--max-yaw", "20"}, {"--wait", "1"}, {"--pixel-size", "0"},
        {"--focal", "0"}, {"--feather", "4"}, {"--scale", "1"}, {"--kind", "ndvi"}, {"--number-from", "5"},
        {"--number-to", "8"}, {"--first", "0"}, {"--base", "0"}};
    for (int i = 4; i < argc; i += 2) {
        if (!o.count(argv[i]))
            return usage((std::string("unknown option ") + argv[i]).c_str());
        if (i + 1 >= argc)
            return usage((std::string("no value for ") + argv[i]).c_str());
        o[argv[i]] = argv[i + 1];
    }
    auto num = [&o](const char* key) { return std::strtod(o[key].c_str(), nullptr); };
    if (command == "overlay")
        return fnTilestitch(nullptr, input.c_str(), output.c_str(), num("--src-gsd"), num("--gsd"), o["--yaw"].c_str(),
                            o["--pitch"].c_str(), o["--roll"].c_str(), num("--max-pitch"), num("--max-roll"),
                            num("--wait"))
                   ? 0
                   : 1;
    if (command == "match") {
        if (num("--pixel-size") <= 0)
            return usage("match needs --pixel-size");
        return Fun_ImageMatch(nullptr, input.c_str(), output.c_str(), num("--pixel-size"), num("--src-gsd"),
                              num("--gsd"), o["--yaw"].c_str(), o["--pitch"].c_str(), o["--roll"].c_str(),
                              num("--focal"), num("--max-pitch"), num("--max-roll"), int(num("--feather")),
                              num("--wait"))
                   ? 0
                   : 1;
    }
    if (command == "bands")
        return Fun_CombinMutiBand(input.c_str(), output.c_str(), int(num("--number-from")), int(num("--number-to")),
                                  "Camera:Yaw", "Camera:Pitch", "Camera:Roll", num("--scale"), o["--first"].c_str(),
                                  o["--base"].c_str(), num("--max-pitch"), num("--max-roll"), num("--max-yaw"),
                                  num("--wait"))
                   ? 0
                   : 1;
    if (command == "index") {
        const std::map<std::string, int> kinds = {{"ndvi", 1}, {"ndre", 2}, {"ndwi", 3}};
        if (!kinds.count(o["--kind"]))
            return usage("--kind is ndvi, ndre or ndwi");
        return Fun_CaculateIndexImage(input.c_str(), output.c_str(), kinds.at(o["--kind"])) ? 0 : 1;
    }
    return usage(("unknown command " + command).c_str());
}
