// Parameter files of the Tilestitch tests: lines "key value [ignored words]",
// one file per entry point, in the program's folder.
#pragma once

#include <string>
#include <vector>

// Appends one key and one value for every line of two words or more (CR
// before LF dropped, further words ignored, shorter lines skipped). False
// when the file cannot be read or a word is longer than 255 bytes (then
// `why` says which): such a file is refused as a whole, nothing is cut.
bool ReadCfgFile(const char* path, std::vector<std::string>* keys, std::vector<std::string>* values,
                 std::string* why = nullptr);

// What a parameter file gave. A loader returns true only when the file was
// read and held every key that its entry point is called with (the last
// line of a key wins); on false nothing is changed and `lastError` says why.
struct CfgParam
{
    std::string str_ImageInputFolder;
    std::string str_ImageSaveFolder;
    std::string str_ImageSavePath;
    double d_TimeSecond = 0;
    double Pixel_Scale = 0;
    double focus = 0;
    double PixelSzie = 0;
    std::string Begin_position;
    std::string basice_band;
    double max_pitch = 0;
    double max_roll = 0;
    double max_yaw = 0;
    double ImgSrc_GSD = 0;
    double ImgDest_GSD = 0;
    int n_strBegain = 0;
    int n_strEnd = 0;
    std::string str_Yaw;
    std::string str_Roll;
    std::string str_Pitch;
    int n_IndexType = 0;
    int Feather = 0;

    std::string lastError;

    bool LoadForTilestitch(const char* path);
    bool LoadForImageMatch(const char* path);
    bool LoadForCaculateIndexImage(const char* path);
    bool LoadForMultiBandMatch(const char* path);
    bool LoadForCombinMutiBand(const char* path);
    bool LoadForMuliBandTilestitch(const char* path);

private:
    bool load(const char* path, const std::vector<std::string>& keyList, const std::vector<std::string>& optional);
    void set(const std::string& key, const std::string& value);
};
