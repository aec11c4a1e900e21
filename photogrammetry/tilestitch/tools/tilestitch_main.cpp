// tilestitch: grows a georeferenced mosaic from a folder of drone images
// (overlay by GPS and heading, or the match road), stacks multispectral
// captures and writes index images, through the library's entry points.
#include "tilestitch/MosaicJob.h"
#include "tilestitch/Tilestitch.h"

#include "compat/messagebox.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>

namespace {

// Turns the command line into one call of the library and the outcome into an exit status.
// Arguments are checked before any folder is looked at, and wrong ones end with status 2. The
// options live in one map of texts that starts with the defaults; the numeric ones are copied to a
// second map once they have passed their checks. After the library returns, its result, the files
// found on disk, the count of unreadable images and the messages it raised are weighed together,
// and one bad sign is enough for status 1.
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
    "exit status: 0 every image was taken in; 1 nothing or not every image was\n"
    "taken in (a missing folder, an unreadable image, one without position or\n"
    "attitude, the match road stopped), the reason on standard error; 2 wrong usage\n";

namespace fs = std::filesystem;

// With a reason the text goes to standard error; with null, the help request, it goes to standard
// output and the caller drops the 2.
int usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "tilestitch: %s\n", why);
    std::fputs(kUsage, why ? stderr : stdout);
    return 2;
}

// A number option: the whole text a finite number (C locale).
bool parseNumber(const std::string& text, double& value)
{
    // strtod stops at the first character it can't use, so "5m" leaves end on the "m" and is
    // refused. An empty text leaves end on the terminator and needs its own test.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(value);
}

// The error_code overload makes a missing or unreachable path plain false instead of an exception.
bool isFolder(const std::string& path)
{
    std::error_code e;
    return fs::is_directory(path, e);
}

// The folder a file is written to ("." for a bare name).
std::string folderOf(const std::string& file)
{
    const fs::path p = fs::path(file).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

// Regular files of a folder written at or after `since`.
int filesWrittenSince(const std::string& folder, fs::file_time_type since)
{
    int n = 0;
    // A folder that can't be opened gives an empty iteration, so the count is 0.
    std::error_code e;
    for (const auto& f : fs::directory_iterator(folder, e)) {
        std::error_code fe;
        if (f.is_regular_file(fe) && f.last_write_time(fe) >= since)
            ++n;
    }
    return n;
}

// Returns 1 so that callers can return it or store it as the status; several reasons can be
// printed in one run.
int fail(const std::string& why)
{
    std::fprintf(stderr, "tilestitch: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    // Tested before the argument count, since help comes without folders. The comma operator
    // prints the text and returns 0 in place of usage's 2.
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
        return usage(nullptr), 0;
    if (argc < 4)
        return usage("a command, an input folder and an output are needed");
    const std::string command = argv[1], input = argv[2], output = argv[3];
    if (command != "overlay" && command != "match" && command != "bands" && command != "index")
        return usage(("unknown command " + command).c_str());
    // The keys double as the list of known options, and the defaults pass the same checks as typed
    // values. An option the command doesn't use is accepted without effect.
    std::map<std::string, std::string> o = {
        {"--src-gsd", "0.05"}, {"--gsd", "0.1"}, {"--yaw", "drone-dji:FlightYawDegree"},
        {"--pitch", "drone-dji:GimbalPitchDegree"}, {"--roll", "drone-dji:GimbalRollDegree"},
        {"--max-pitch", "5"}, {"--max-roll", "5"}, {"--max-yaw", "20"}, {"--wait", "1"}, {"--pixel-size", "0"},
        {"--focal", "0"}, {"--feather", "4"}, {"--scale", "1"}, {"--kind", "ndvi"}, {"--number-from", "5"},
        {"--number-to", "8"}, {"--first", "0"}, {"--base", "0"}};
    const std::set<std::string> texts = {"--yaw", "--pitch", "--roll", "--kind", "--first", "--base"};
    // Sizes that must be above 0; every other number must not be negative.
    const std::set<std::string> positive = {"--src-gsd", "--gsd", "--scale"};
    std::map<std::string, double> n;
    // Options come in pairs after the three fixed arguments. A repeated option overwrites its
    // earlier value.
    for (int i = 4; i < argc; i += 2) {
        if (!o.count(argv[i]))
            return usage((std::string("unknown option ") + argv[i]).c_str());
        if (i + 1 >= argc)
            return usage((std::string("no value for ") + argv[i]).c_str());
        o[argv[i]] = argv[i + 1];
    }
    for (const auto& [key, text] : o) {
        if (texts.count(key))
            continue;
        double v = 0;
        // With --gsd, 0 is refused; with --focal, 0 passes, because there it has a meaning of its
        // own.
        if (!parseNumber(text, v) || v < 0 || (positive.count(key) && v == 0))
            return usage((key + " takes a " + (positive.count(key) ? "positive" : "non-negative") + " number, not \"" +
                          text + "\"")
                             .c_str());
        n[key] = v;
    }
    // Only numeric options are in n; at() would throw for a text option such as --kind.
    auto num = [&n](const char* key) { return n.at(key); };

    if (!isFolder(input))
        return fail("input folder " + input + " does not exist");
    // The mosaic commands name a file, so "a/out.tif" is checked as "a"; the other two name the
    // folder itself.
    const std::string outFolder = command == "overlay" || command == "match" ? folderOf(output) : output;
    if (!isFolder(outFolder))
        return fail("output folder " + outFolder + " does not exist");

    // Messages of the library go to standard error and count as failures:
    // each one means images left out or a stopped pass.
    int messages = 0;
    // The handler keeps a reference to messages, which therefore has to live until the last
    // library call is over.
    compat::SetMessageBoxHandler([&messages](const std::string& text, unsigned) {
        std::fprintf(stderr, "tilestitch: %s\n", text.c_str());
        ++messages;
        return IDOK;
    });
    // One second of slack for file systems with coarse time stamps: started at 10:00:00.7, a file
    // stamped 10:00:00 still counts as new.
    const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);

    bool ok = true;
    if (command == "overlay") {
        ok = fnTilestitch(nullptr, input.c_str(), output.c_str(), num("--src-gsd"), num("--gsd"), o["--yaw"].c_str(),
                          o["--pitch"].c_str(), o["--roll"].c_str(), num("--max-pitch"), num("--max-roll"),
                          num("--wait"));
    } else if (command == "match") {
        // The default of 0 stands for "not given". Only this command needs the size, so the
        // general check lets 0 through.
        if (num("--pixel-size") <= 0)
            return usage("match needs --pixel-size");
        // The feather width is cut to a whole number: 4.9 becomes 4.
        ok = Fun_ImageMatch(nullptr, input.c_str(), output.c_str(), num("--pixel-size"), num("--src-gsd"),
                            num("--gsd"), o["--yaw"].c_str(), o["--pitch"].c_str(), o["--roll"].c_str(),
                            num("--focal"), num("--max-pitch"), num("--max-roll"), int(num("--feather")),
                            num("--wait"));
    } else if (command == "bands") {
        // The attitude items are fixed here, so --yaw, --pitch and --roll have no effect on this
        // command.
        ok = Fun_CombinMutiBand(input.c_str(), output.c_str(), int(num("--number-from")), int(num("--number-to")),
                                "Camera:Yaw", "Camera:Pitch", "Camera:Roll", num("--scale"), o["--first"].c_str(),
                                o["--base"].c_str(), num("--max-pitch"), num("--max-roll"), num("--max-yaw"),
                                num("--wait"));
    } else {
        const std::map<std::string, int> kinds = {{"ndvi", 1}, {"ndre", 2}, {"ndwi", 3}};
        if (!kinds.count(o["--kind"]))
            return usage("--kind is ndvi, ndre or ndwi");
        ok = Fun_CaculateIndexImage(input.c_str(), output.c_str(), kinds.at(o["--kind"]));
    }

    // From here on status can only go from 0 to 1; each later check adds its own line on standard
    // error.
    int status = ok ? 0 : fail("the job stopped: images in a row could not be taken in");
    const bool mosaic = command == "overlay" || command == "match";
    std::error_code e;
    // A mosaic has a known name and is tested by existence. The names of the other outputs aren't
    // known here, so files written since the start are counted instead.
    if (mosaic ? !fs::exists(output, e) : filesWrittenSince(output, started) == 0)
        status = fail(mosaic ? "no image was taken into " + output : "nothing was written to " + output);
    if (const int skipped = tilestitch::UnreadableImageCount())
        status = fail(std::to_string(skipped) + " file(s) could not be read and were left out");
    if (messages)
        status = fail("not every image was taken in (see the message(s) above)");
    return status;
}
