// Parameter files: key order free, last line wins, CRLF, extra words, C-locale
// numbers, missing keys and over-long words refused, nothing cut.
#include <gtest/gtest.h>

#include "cfgparam.h"
#include "testsupport.h"
#include "hostconditions.h"

#include <fstream>

namespace {

// Writes the text byte for byte (binary, so line ends stay as given) into a folder from freshDir.
// The temporary stream closes at the end of its statement, so the file is complete before the path
// is returned.
std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = suitetest::freshDir("cfg").toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ImgDest_GSD stands twice, 0.2 and then 0.1, and the input folder comes near the end although the
// loader needs it. max_pitch carries two surplus words.
const char* kTilestitch = "str_ImageSavePath /out/m.tif\n"
                          "ImgSrc_GSD 0.05\nImgDest_GSD 0.2\nstr_Yaw Yaw\nstr_Roll Roll\nstr_Pitch Pitch\n"
                          "max_pitch 15 two more\nmax_roll 5\nd_TimeSecond 2.5\n"
                          "str_ImageInputFolder /in/a\nImgDest_GSD 0.1\n";

} // namespace

TEST(CfgParam, LinesInAnyOrderLastWinsExtraWordsIgnored)
{
    // The same text is read with LF and with CRLF ends. A carriage return left on a word would
    // show in the string comparisons.
    for (const bool crlf : {false, true}) {
        std::string text = kTilestitch;
        // The search goes on at i + 2, behind the pair just put in. From i + 1 it would find the
        // same newline again and never end.
        if (crlf)
            for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 2))
                text.replace(i, 1, "\r\n");
        CfgParam p;
        ASSERT_TRUE(p.LoadForTilestitch(writeFile("fnTilestitch.cfg", text).c_str())) << p.lastError;
        EXPECT_EQ(p.str_ImageInputFolder, "/in/a");
        EXPECT_EQ(p.str_ImageSavePath, "/out/m.tif");
        EXPECT_EQ(p.ImgSrc_GSD, 0.05);
        EXPECT_EQ(p.ImgDest_GSD, 0.1); // the later line
        EXPECT_EQ(p.max_pitch, 15.0);  // two words behind it ignored
        EXPECT_EQ(p.str_Roll, "Roll");
        EXPECT_EQ(p.d_TimeSecond, 2.5);
    }
}

TEST(CfgParam, NumbersAreReadInTheCLocaleWhateverTheProcessLocale)
{
    // Set for the rest of the test. Under a decimal comma a locale-bound reader would stop at the
    // point of "7.9". The test is skipped where no such locale can be set up.
    suitetest::CommaLocale comma(suitetest::tempBase().toStdString());
    if (!comma.ready())
        GTEST_SKIP() << comma.why();
    // The same word is read as a double and as an int. The int is cut towards zero (7.9 to 7, -7.9
    // to -7, 1e-3 to 0). "7,9" gives 0 and not 7, so a word that is a number only in part counts
    // as none, and the load still succeeds.
    struct Case
    {
        const char* value;
        double gsd;
        int feather;
    } cases[] = {{"7.9", 7.9, 7}, {"-7.9", -7.9, -7}, {"1e-3", 0.001, 0}, {"7,9", 0.0, 0}, {"abc", 0.0, 0}};
    for (const Case& c : cases) {
        CfgParam p;
        const std::string v = c.value;
        ASSERT_TRUE(p.LoadForImageMatch(writeFile("Fun_ImageMatch.cfg",
                                                  "str_ImageInputFolder a\nstr_ImageSavePath b\nPixelSzie 1\n"
                                                  "ImgSrc_GSD " + v + "\nImgDest_GSD 1\nstr_Yaw y\nstr_Roll r\n"
                                                  "str_Pitch p\nfocus 1\nmax_pitch 1\nmax_roll 1\nFeather " + v + "\n")
                                            .c_str()))
            << p.lastError;
        EXPECT_EQ(p.ImgSrc_GSD, c.gsd) << c.value;
        EXPECT_EQ(p.Feather, c.feather) << c.value;
    }
}

TEST(CfgParam, EachLoaderTakesItsOwnKeysOnly)
{
    // Holds both save keys. The index loader takes str_ImageSaveFolder and leaves
    // str_ImageSavePath empty, without refusing the file for the extra line.
    const std::string path = writeFile("both.cfg", "str_ImageInputFolder in\nstr_ImageSaveFolder sf\n"
                                                   "str_ImageSavePath sp\nn_IndexType 3\n");
    CfgParam index;
    ASSERT_TRUE(index.LoadForCaculateIndexImage(path.c_str()));
    EXPECT_EQ(index.str_ImageSaveFolder, "sf");
    EXPECT_EQ(index.str_ImageSavePath, "");
    EXPECT_EQ(index.n_IndexType, 3);

    CfgParam whole;
    ASSERT_TRUE(whole.LoadForCaculateIndexImage(
        writeFile("i.cfg", "str_ImageInputFolder in\nstr_ImageSaveFolder sf\nn_IndexType 3.0\n").c_str()));
    // Unlike Feather, where 7.9 is cut to 7, "3.0" is not accepted here and reads as 0, while the
    // load itself succeeds.
    EXPECT_EQ(whole.n_IndexType, 0); // no whole number
}

TEST(CfgParam, RefusedFilesChangeNothing)
{
    const std::string longWord(300, 'x');
    // `why` is a part of the expected lastError, not the whole text.
    struct Case
    {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"missing key", "str_ImageInputFolder in\nstr_ImageSaveFolder out\n", "no line for n_IndexType"},
        {"300-byte value", "str_ImageInputFolder " + longWord + "\nstr_ImageSaveFolder o\nn_IndexType 1\n",
         "300 bytes"},
        {"300-byte key", longWord + " 1\nstr_ImageInputFolder i\nstr_ImageSaveFolder o\nn_IndexType 1\n", "300 bytes"},
        {"empty file", "", "no line for"},
        {"key without value", "str_ImageInputFolder\nstr_ImageSaveFolder o\nn_IndexType 1\n", "str_ImageInputFolder"},
    };
    for (const Case& c : cases) {
        CfgParam p;
        // A mark set beforehand. In the first case the folder's own line is good, so a loader that
        // stored values while reading would overwrite the mark before it met the missing key.
        p.str_ImageInputFolder = "kept";
        EXPECT_FALSE(p.LoadForCaculateIndexImage(writeFile("bad.cfg", c.text).c_str())) << c.what;
        EXPECT_EQ(p.str_ImageInputFolder, "kept") << c.what;
        EXPECT_NE(p.lastError.find(c.why), std::string::npos) << c.what << ": " << p.lastError;
    }
    CfgParam p;
    EXPECT_FALSE(p.LoadForTilestitch("/nonexistent/fnTilestitch.cfg"));
    // A word of exactly 255 bytes still fits.
    const std::string fits(255, 'y');
    // The same object has just refused a file, and that must not hinder the next load. 255 bytes
    // pass whole and 300 are refused; lengths between are not tried.
    EXPECT_TRUE(p.LoadForCaculateIndexImage(
        writeFile("ok.cfg", "str_ImageInputFolder " + fits + "\nstr_ImageSaveFolder o\nn_IndexType 1\n").c_str()));
    EXPECT_EQ(p.str_ImageInputFolder, fits);
}
